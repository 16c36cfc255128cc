// The entry point the launcher uses to pick a front end (the terminal or the
// stream, machine/bios/frontend.h being the interface) and to run the
// machine under it, and the power-offs that end such a run.
#pragma once
#include <functional>
#include <memory>

#include "machine/bios/frontend.h"

namespace machine {

class Machine;

enum class FrontendKind {
  Auto,      // terminal when standard input and output both are terminals, else stream
  Terminal,  // raw mode, the screen drawn with ANSI sequences
  Stream,    // keys from input, teletype bytes to output
};

struct FrontendOptions {
  FrontendKind kind = FrontendKind::Auto;
  bool raw_cp437 = false;  // stream: write code page 437 bytes instead of UTF-8
  bool keep_crlf = false;  // stream: CR LF stays in UTF-8 output instead of becoming LF
  int in_fd = 0;
  int out_fd = 1;
};

// Builds the front end that `opt` asks for and attaches it to m's PC.
std::unique_ptr<Frontend> attach_frontend(Machine& m, const FrontendOptions& opt);

// Host statuses of a power-off that ends the run early.
constexpr int kStatusHostKey = 130;
constexpr int status_of_signal(int sig) { return 128 + sig; }

// Powers m off and has run_machine return `status` (the first one given
// wins). Safe inside a signal handler.
void power_off_with_status(Machine& m, int status);

// Runs `body` (the shell, as the machine's first process) under the front
// end: the terminal is set up, SIGINT, SIGTERM and SIGHUP power the machine
// off, and the terminal is put back on every way out (crash signals too).
// Returns body's result, or the status of a power-off that asked for one
// (128 + signal number, 130 for the host key), else 0 after a power-off.
int run_machine(Machine& m, Frontend& fe, const std::function<int()>& body);

}  // namespace machine
