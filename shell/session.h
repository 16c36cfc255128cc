// The module state of one shell process, kept apart so that a secondary
// shell (a program that starts COMMAND.COM) runs with a fresh set and its
// caller's set comes back when it ends.
#pragma once

// Runs the shell afresh as a secondary shell and returns its exit code. The
// caller has made the new process current (its PSP attached) beforehand.
int run_secondary_shell();
