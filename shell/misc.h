// Small services of the shell shared by many commands: console questions and
// the break check, the beep, and helpers that start-up and others use.
#pragma once

#include "dos/handlers.h"  // break_seen, crit_autofail

// --- console questions and the break check --------------------------------

// break_seen is set by the Ctrl-C handler and by read_key on Ctrl-C, and
// cleared only through poll_break.
// Set by an All answer to the cancel question until the last batch file has ended.
extern int cancel_all_batches;

enum { BRK_CHECK = 0, BRK_ASK = 1, BRK_RESET = 2, BRK_TEST = 5 };

// One key: its character code, or scan code * 256 for an extended key.
int read_key();
// read_key, with the key shown under the cursor (which stays where it was).
int read_key_echo();
// Waits for one of the upper-case characters of legal; 3 after Ctrl-Break.
int ask_key(const char* legal);
// 1 when the caller is to stop because of a break.
int poll_break(int mode);
// 900 Hz for 400 ms, then 100 ms of silence.
void sound_beep();

// --- helpers ---------------------------------------------------------------

// COMSPEC, or the path start-up determined; null when neither is known.
const char* comspec_path();
// A heap string: the directory of comspec_path followed by name.
char* path_beside_shell(const char* name);
// zero or one as they stand, otherwise many as a format with the count.
void print_count(unsigned count, const char* zero, const char* one, const char* many);
// The device-information word of a handle, 0 when the call fails.
int device_info(int fd);
// 1 when the handle is a character device.
int is_device(int fd);

// Takes over INT 23h, then INT 24h, for the shell's life.
void install_break_handlers();
