// Start-up: the shell's own command line, COMSPEC, the start-up log, the
// autoexec countdown, and what is undone when the shell ends.
#pragma once
#include <cstdint>

struct InitState {
  char* shell_path = nullptr;   // the shell's fully qualified file name
  uint16_t saved_parent_psp = 0;
  int show_usage = 0;
  int startup_result = 0;
  unsigned env_size_opt = 0;
  unsigned l_opt = 0, u_opt = 0;
  int low_opt = 0;
  char* user_autoexec = nullptr;  // /P:name
};
extern InitState init_state;

// 0: the interactive loop comes next; after /C or /K the start-up result
// (ST_STARTUP_ONE_COMMAND for /C); ST_FAILED when the shell's file name is
// unknown; ST_NO_MEMORY out of memory.
int shell_startup();
void shell_atexit();
// The option callback for the shell's command line.
int init_option(char* optstr, int letter, int sign, char* value, int arg);
// Stores a verified, fully qualified name in shell_path; reports problems
// only when report is set.
void set_shell_path(int report, const char* name);
// 0 when the time ran out, else the key pressed (256 + scan code if extended).
int autoexec_countdown();
