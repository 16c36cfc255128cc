// The front end as the PC sees it: what shows the screen and supplies the
// keys. The PC holds one; INT 09h, the ANSI interpreter and the DOS console
// reach it through the PC. Its implementations live in machine/frontends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

namespace machine {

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
  virtual void wait_us(Machine& m, uint64_t us) { m.wait_us(us); }

  // Keys that a script has already supplied are waiting to be read. A BIOS
  // wait does not hold them up: a beep's pause means nothing to a script.
  virtual bool typed_ahead() { return false; }
};

}  // namespace machine
