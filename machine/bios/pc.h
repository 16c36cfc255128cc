// The PC side of the machine: video, keyboard, timer and speaker, with the
// key reads and teletype output that the kernel's DOS console is built on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/bios/clock.h"
#include "machine/bios/keyboard.h"
#include "machine/bios/keyboard_controller.h"
#include "machine/bios/pic.h"
#include "machine/bios/speaker.h"
#include "machine/bios/timer.h"
#include "machine/bios/video.h"
#include "machine/cpu/regs.h"
#include "machine/machine.h"
#include "machine/memory/a20_gate.h"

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
  // The coprocessor's error line: IRQ 13 (through the second controller,
  // whose line 2 of the first one takes it), or on the 8087 the NMI.
  void coprocessor_error(bool nmi);

  // The devices, for front ends and tests.
  Video& video() { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  Timer& timer() { return timer_; }
  PcClock& clock() { return clock_; }
  // The clock's reading now, and a fixed start for it (tests, reproducible
  // runs; false when t is not a valid date and time).
  ClockTime now() const;
  bool start_clock_at(const ClockTime& t);

  // The A20 line; set() switches it the way the BIOS does (both gates).
  bool a20() const { return a20_.on(); }
  void set_a20(bool on);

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
  // A Ctrl-C that the user typed, or that is a key script's next key, comes
  // into the queue now (as between CPU instructions while a program runs).
  void bring_in_break();

  // A key typed on the host: it reaches the machine as scan codes, each
  // raising IRQ 1, and INT 09h puts it into the BIOS queue. False when the
  // keyboard has no room for it now (a program that takes no keys).
  bool type_key(uint16_t word, uint8_t mods);
  // No typed key on its way and the BIOS queue empty: a key script hands
  // its next key only then, so that a flush of the queue loses none.
  bool keyboard_idle() const { return kbc_.idle() && keyboard_.empty(); }

 private:
  void check_power();
  // The second controller's request goes on as line 2 of the first.
  void cascade() {
    if (slave_.pending() >= 0) master_.raise(2);
  }

  // The keyboard as hardware (int09.cpp): the BIOS's INT 09h, and the
  // handling of one scan code (after the INT 15h 4Fh hook) with the key
  // word that was typed with it (-1: none).
  void int09(Regs& r);
  void keyboard_service(const Regs& r);
  void bios_key(uint8_t code, int typed, const Regs& r);
  void store_key(uint16_t word);
  // The controller's next scan code into its output buffer, raising IRQ 1.
  void load_scan();
  // While the BIOS or DOS waits for a key: scan codes in the controller
  // reach INT 09h, as on a PC whose CPU waits with interrupts on.
  void deliver_keys(bool waiting = false);
  bool own_keyboard_handler() const;
  // Registers for a hardware interrupt raised from a native wait: on the
  // BIOS's own stack, below any handler already running on it.
  Regs irq_regs() const;

  void int10(Regs& r);
  void int16(Regs& r);
  void int1a(Regs& r);
  void int15(Regs& r);
  // The controller's output port follows a gate switched by the BIOS.
  void sync_a20();

  Machine& m_;
  Video video_;
  Keyboard keyboard_;
  Timer timer_;
  PcClock clock_;
  A20Gate a20_;
  Speaker speaker_;
  Pic master_{0x08, 0xB8};  // timer, keyboard, cascade and floppy lines open
  Pic slave_{0x70, 0x9D};  // IRQ 9 and the coprocessor's IRQ 13 open
  bool nmi_ = false;  // a non-maskable interrupt waits
  KeyboardController kbc_;
  FarPtr int09_stub_, int15_stub_;
  int irq_depth_ = 0;  // hardware interrupts raised from native waits, nested
  bool cpu_side_ = false;  // the front end is asked between CPU instructions
  std::unique_ptr<Frontend> default_fe_;
  Frontend* fe_;
  int reads_at_end_ = 0;    // key reads answered with end of input in a row
  uint32_t interrupt_polls_ = 0;
};

}  // namespace machine
