// Front ends: what shows the PC's screen and supplies its keys, and the entry
// point the launcher uses to pick one and run the machine under it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace machine {

class Machine;

// The PC calls its front end through this interface. The default does
// nothing: no keys (input has ended), output kept only on the machine's screen.
class Frontend {
 public:
  virtual ~Frontend() = default;

  // Takes over the host side (a terminal's raw mode) and gives it back;
  // run_machine calls them around the machine's run. stop() may be called
  // more than once.
  virtual void start() {}
  virtual void stop() {}

  // Bytes given to the teletype, exactly as the DOS side wrote them.
  virtual void output(const uint8_t* data, size_t n) {}
  // The screen or cursor may have changed; drawn when convenient.
  virtual void changed() {}
  // Draw now: the machine is about to wait.
  virtual void refresh() {}

  // Moves host input into the keyboard queue, waiting up to timeout_us for
  // some when there is none (0: only look).
  virtual void poll_input(uint64_t timeout_us) {}
  // While a program runs: brings a Ctrl-C or Ctrl-Break that the user typed
  // into the keyboard queue, so that DOS can see it. Keys typed as a script
  // stay where they are, in order, unless the next one is such a break.
  virtual void poll_break() {}
  // Waits until a key is queued or the input has ended; true at the end.
  // A front end whose input never ends (a terminal) answers false at once.
  virtual bool at_input_end() { return true; }

  // A tone starts (hz > 0) or stops (hz == 0); bell() for a teletype BEL.
  virtual void tone(uint32_t hz) {}
  virtual void bell() {}

  // Waits us microseconds of machine time (real time, or virtual in tests),
  // taking host input meanwhile. Returns early once the machine is off.
  virtual void wait_us(Machine& m, uint64_t us);

  // Keys that a script has already supplied are waiting to be read. A BIOS
  // wait does not hold them up: a beep's pause means nothing to a script.
  virtual bool typed_ahead() { return false; }
};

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
