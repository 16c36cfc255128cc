// Redirection and pipes: splitting a command line into pipe stages and
// file names, opening files and devices by name, and the temporary files
// through which pipe stages pass their data.
#pragma once

namespace rtl { struct Stream; }

// Removes every redirection from s, storing the last input name in *ifn and
// the last output name in *ofn (heap strings; earlier ones are freed) and
// switching *ofatt to append for ">>". Cuts s into NUL-separated stages and
// returns their number, or -1 after "Out of memory".
int split_redirections(char* s, char** ifn, char** ofn, unsigned* ofatt);
int is_redirection_char(int c);

// The run-time library's open and stream open, accepting a device name with
// one trailing colon (CON:, LPT1:).
int open_dev_name(const char* name, unsigned flags, unsigned perm);
rtl::Stream* fopen_dev_name(const char* name, const char* mode);
// Removes the trailing colon of a device name in place; 1 when it did.
int strip_device_colon(char* name);

// A new, empty temporary file in the first usable candidate directory; its
// fully qualified name as a heap string, or null after message 7.
char* make_temp_file();
// The same in one directory, with an optional extension; null on failure.
char* temp_in_dir(const char* dir, const char* ext);
// Deletes the file and frees the name; nothing for null.
void remove_temp_file(char* name);
