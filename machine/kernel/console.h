// The DOS console: INT 21h functions 01h-0Ch and the CON device, over the
// PC's keyboard and teletype. Input and output follow handles 0 and 1 when
// they have been redirected away from the console.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/bios/ansi.h"
#include "machine/cpu/regs.h"

namespace machine {

class Kernel;
class Pc;

class Console {
 public:
  explicit Console(Kernel& k);

  // INT 21h 01h-0Ch, as their rows in int21.cpp name them.
  void input_echo(Regs& r);      // 01h
  void output_char(Regs& r);     // 02h
  void aux_input(Regs& r);       // 03h
  void direct_io(Regs& r);       // 06h
  void direct_input(Regs& r);    // 07h
  void input_no_echo(Regs& r);   // 08h
  void display_string(Regs& r);  // 09h
  void buffered_input(Regs& r);  // 0Ah
  void input_status(Regs& r);    // 0Bh
  void flush_and_read(Regs& r);  // 0Ch

  // The CON device as handles see it. read returns the bytes of a cooked
  // line (at most n), or 0 at end of input.
  int read(uint8_t* buf, int n);
  void write(const uint8_t* buf, int n);
  bool input_ready();
  // No key waits and the front end has no more input to give.
  bool input_ended();

  // The break check of every DOS call while BREAK is on: a Ctrl-C or
  // Ctrl-Break at the head of the keyboard queue is taken and raises INT 23h.
  void check_break();

  // The ANSI escape interpreter between CON output and the screen (off by
  // default), which also types redefined keys.
  Ansi& ansi() { return ansi_; }

 private:
  enum class Std { In, Out };
  // Handle 0 or 1 reaches the console: the CON device, or no valid handle.
  bool std_is_console(Std which);
  int read_redirected_byte();
  void out(const uint8_t* s, size_t n, bool check_break);
  int read_char(bool echo, bool check_break);
  bool char_ready(bool check_break);
  void report_break();
  // A line typed at the keyboard (or read from a redirected handle 0),
  // edited as DOS edits it. True when Enter ended it, false at end of input.
  bool read_line(std::string& line, size_t max, bool redirected);

  // Console text to the screen, through the ANSI interpreter when it is on.
  void show(const uint8_t* s, size_t n);
  int next_key();

  Kernel& k_;
  Pc& pc_;
  Ansi ansi_;
  int pending_scan_ = -1;       // second half of an extended key for DOS reads
  std::string cooked_;          // rest of the cooked line for CON reads
  bool redirected_cr_ = false;  // a line read from handle 0 ended with CR
};

}  // namespace machine
