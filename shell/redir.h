// Redirection and pipes: splitting a command line into pipe stages and
// file names, the handle bookkeeping while the stages run, opening files and
// devices by name, and the temporary files through which pipe stages pass
// their data.
#pragma once

#include "rtl/io.h"

namespace rtl { struct Stream; }

// Removes every redirection from s, storing the last input name in *ifn and
// the last output name in *ofn (heap strings; earlier ones are freed) and
// switching *ofatt to append for ">>". Cuts s into NUL-separated stages and
// returns their number, or -1 after "Out of memory".
int split_redirections(char* s, char** ifn, char** ofn, unsigned* ofatt);
int is_redirection_char(int c);

// The redirections and pipe of one command line while it runs. Handles 0
// and 1 are saved (in oldinfd, oldoutfd) and pointed at each stage's files;
// the destructor puts them back and removes the temporary files, also when
// a command unwinds (an aborted critical error, the end of the program). A
// nested command line (what IF or CALL run) keeps the outer level's saved
// handles aside and puts them back when it ends.
class Redirection {
 public:
  Redirection() = default;
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;
  // Splits s as split_redirections does and saves the handles that the
  // stages will take over. The number of stages, or -1 after a message.
  int split(char* s);
  // Points handles 0 and 1 at stage (from 1) of stages: the input file or
  // the previous stage's output, the next stage's temporary file or the
  // output file. False after a message; nothing of the stage may run then.
  bool route_stage(int stage, int stages);
  // Between two stages: handles 0 and 1 go back to the saved ones, the file
  // the stage read is removed, and the one it wrote feeds the next.
  void between_stages();
  ~Redirection();

 private:
  bool save_input();
  bool save_output();
  void finish();

  char* ifn_ = nullptr;  // the last "<" name
  char* ofn_ = nullptr;  // the last ">" or ">>" name
  unsigned ofatt_ = rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_TRUNC | rtl::OF_TEXT;
  char* prev_temp_ = nullptr;  // what the running stage reads
  char* new_temp_ = nullptr;   // what the running stage writes
  bool own_in_ = false, own_out_ = false;
  int outer_in_ = -1, outer_out_ = -1;  // the outer level's saved handles
};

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
