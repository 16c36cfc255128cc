// Stopping the session at the first command that fails (the launcher's
// --errexit). A command has failed when it returns a nonzero status, when it
// printed one of the shell's error messages (COPY and DEL report a missing
// file and still end with status 0), when the shell cannot run the line (a
// bad command name, a redirection that cannot be set up, a line too long)
// or a batch file cannot go on (a missing GOTO label), and when a program
// ends with a nonzero exit code.
#pragma once

// Turns stopping on or off for this shell; a secondary shell starts with it off.
void set_errexit(bool on);

// A command failed: `code` is 1 for a failure that the shell reported, else
// the program's exit code. With stopping on, the shell ends with that code.
void command_failed(int code);

// The shell's error messages count themselves here, so that a command that
// printed one has failed whatever its status.
void note_error_reported();
unsigned errors_reported();
