// The PC side of the machine: video, keyboard, timer and speaker, with the
// key reads and teletype output that the kernel's DOS console is built on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/bios/keyboard.h"
#include "machine/bios/speaker.h"
#include "machine/bios/timer.h"
#include "machine/bios/video.h"
#include "machine/cpu/regs.h"

namespace machine {

class Machine;
class Frontend;

// Thrown out of a wait or a key read once the machine has been powered off, to unwind whatever runs on it. Deliberately not a
// std::exception, so that generic handlers let it pass.
struct PowerOff {};

class Pc {
 public:
  explicit Pc(Machine& m);
  ~Pc();

  // I/O ports as the CPU's IN and OUT reach them; unhandled ports read FFh.
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);

  // A hardware interrupt to deliver now (its vector number, taken from the
  // queue), or -1; none while `enabled` (IF) is off. The CPU asks every few
  // thousand instructions, interrupts on or off, and at once when it has
  // halted; the front end is looked at meanwhile.
  int take_interrupt(bool enabled = true);
  // The CPU has halted: wait for the next interrupt, or with interrupts off
  // a moment, looking at the host for its key.
  void idle(bool enabled = true);

  // The devices, for front ends and tests.
  Video& video() { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  Timer& timer() { return timer_; }

  // The front end that shows the screen and supplies keys (null: none).
  void set_frontend(Frontend* fe);
  Frontend& frontend() { return *fe_; }
  // A new screen size from the front end (a terminal's window size).
  void set_screen_size(int cols, int rows);

  // Teletype output of DOS console text: to the front end as it is, to the
  // screen with tabs expanded and BEL as the bell; attr >= 0 colours the
  // cells drawn.
  void console_out(const uint8_t* s, size_t n, int attr = -1);

  // Keyboard: the next key, waiting for it; -1 at the end of input.
  int next_key();
  bool key_ready();
  bool take_break();  // a Ctrl-C or Ctrl-Break waiting at the head of the queue

 private:
  void check_power();

  void int10(Regs& r);
  void int16(Regs& r);
  void int1a(Regs& r);
  void int15(Regs& r);

  Machine& m_;
  Video video_;
  Keyboard keyboard_;
  Timer timer_;
  Speaker speaker_;
  std::unique_ptr<Frontend> default_fe_;
  Frontend* fe_;
  int reads_at_end_ = 0;    // key reads answered with end of input in a row
  uint32_t interrupt_polls_ = 0;
};

}  // namespace machine
