// The PC side of the machine: video, keyboard, timer and speaker, and the
// console that the kernel's CON device and console functions use.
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

  // INT 21h AH 01h-0Ch, routed here by the kernel.
  void dos_console(Regs& r);

  // The CON device as handles see it. con_read returns the bytes of a cooked
  // line (at most n), or 0 at end of input.
  int con_read(uint8_t* buf, int n);
  void con_write(const uint8_t* buf, int n);
  bool con_input_ready();
  bool con_input_eof();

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
  // The break check of every DOS call while BREAK is on: a Ctrl-C or
  // Ctrl-Break at the head of the keyboard queue is taken and raises INT 23h.
  void check_break();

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
  // screen with tabs expanded and BEL as the bell.
  void console_out(const uint8_t* s, size_t n);

 private:
  // Keyboard: the next key, waiting for it; -1 at the end of input.
  int next_key();
  bool key_ready();
  void check_power();
  bool take_break();  // a Ctrl-C or Ctrl-Break waiting at the head of the queue

  void int10(Regs& r);
  void int16(Regs& r);
  void int1a(Regs& r);
  void int15(Regs& r);

  // The DOS console functions.
  int dos_read_char(bool echo, bool check_break);
  bool dos_char_ready(bool check_break);
  void dos_write(const uint8_t* s, size_t n, bool check_break);
  void dos_buffered_input(Regs& r);
  void report_break();
  // A line typed at the keyboard (or read from a redirected handle 0),
  // edited as DOS edits it. True when Enter ended it, false at end of input.
  bool read_line(std::string& line, size_t max, bool redirected);
  bool std_handle_is_console(uint16_t handle, uint16_t bit);
  int read_redirected_byte();

  Machine& m_;
  Video video_;
  Keyboard keyboard_;
  Timer timer_;
  Speaker speaker_;
  std::unique_ptr<Frontend> default_fe_;
  Frontend* fe_;
  int pending_scan_ = -1;   // second half of an extended key for DOS reads
  std::string cooked_;      // rest of the cooked line for CON reads
  int reads_at_end_ = 0;    // key reads answered with end of input in a row
  bool probing_ = false;    // asking the kernel about handles 0 and 1
  bool redirected_cr_ = false;  // a line read from handle 0 ended with CR
  uint32_t interrupt_polls_ = 0;
};

}  // namespace machine
