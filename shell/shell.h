// The shell's chief header: the state every part of the shell reads, the
// internal command table, and the entry points of the command processor.
#pragma once
#include <cstdint>

// The shared switches, kept together so that a secondary shell can run with
// a fresh set and hand the caller's set back afterwards.
struct ShellGlobals {
  int echo_flag = 1;            // ECHO state
  int step_mode = 0;            // ask before every command line
  uint16_t last_exit_code = 0;  // error level of the last program
  int shell_may_end = 1;        // cleared by /P
  int exit_requested = 0;       // EXIT was run
  int oldinfd = -1;             // saved handle 0 while input is redirected
  int oldoutfd = -1;            // saved handle 1 while output is redirected
  uint8_t dbg_output = 0;       // bracketed trace lines
};
extern ShellGlobals shell_globals;

inline int& echo_flag = shell_globals.echo_flag;
inline int& step_mode = shell_globals.step_mode;
inline uint16_t& last_exit_code = shell_globals.last_exit_code;
inline int& shell_may_end = shell_globals.shell_may_end;
inline int& exit_requested = shell_globals.exit_requested;
inline int& oldinfd = shell_globals.oldinfd;
inline int& oldoutfd = shell_globals.oldoutfd;
inline uint8_t& dbg_output = shell_globals.dbg_output;

// Argument-start flags of a table row.
enum : uint16_t {
  CMD_RAW_ARGS = 1,        // arguments begin at the character that ended the name
  CMD_BACKSLASH_ARGS = 2,  // a backslash right behind the name begins the arguments
};

// A handler takes the writable rest of the command line; 0 is success.
using builtin_handler = int (*)(char* args);

struct builtin_entry {
  const char* name;  // lower case; null ends the table
  uint16_t flags;
  builtin_handler handler;
  uint16_t help_msg;  // catalogue number of the help text
};
extern const builtin_entry builtin_table[];
// The first row of the table named `name` (lower case), or null.
const builtin_entry* find_builtin(const char* name);

// The program: start-up, the command loop, and the end. Returns the exit code.
int shell_main();

// Runs `commandline` (if given) and then lines of the active batch files;
// reads the keyboard when none is left, unless no_keyboard is set.
// 0 at the normal end, 1 when a line buffer cannot be had.
int command_loop(int no_keyboard, char* commandline);
// One logical line with its pipes and redirections; s holds at least 256 bytes.
void parsecommandline(char* s);
// One simple command; the handler's status for an internal command.
int dispatch_command(char* line);
void run_external(const char* first, char* rest);
int is_name_delimiter(int c);
[[noreturn]] void halt_forbidden_exit();
