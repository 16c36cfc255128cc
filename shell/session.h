// A secondary shell: a program that starts COMMAND.COM gets the shell again
// as a new process, with every module's state fresh (dos/session_state.h),
// and its caller's state back when it ends.
#pragma once

// Runs the shell afresh as a secondary shell and returns its exit code. The
// caller has made the new process current (its PSP attached) beforehand.
int run_secondary_shell();
