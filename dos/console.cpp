/*
 * Works the keyboard, screen, speaker and delays through DOS and BIOS interrupts, the BIOS data
 * area and the hardware ports. Screen output and cursor calls go through one helper that loads the
 * registers for interrupt 10h and returns what the BIOS left in them. Callers count columns and
 * rows from 1 while the BIOS counts from 0, so positions are converted on the way in and out. The
 * screen size and video mode are read afresh at each use, not cached.
 */
#include "dos/console.h"

#include <cstdarg>
#include <string>

#include "dos/int86.h"
#include "rtl/format.h"

namespace {

constexpr uint16_t kBiosData = 0x0040;
// Fields of the BIOS data area.
constexpr uint16_t kBdaVideoMode = 0x49;  // byte: 7 on a monochrome adapter
constexpr uint16_t kBdaColumns = 0x4A;    // word
constexpr uint16_t kBdaLastRow = 0x84;    // byte: rows less one
constexpr uint32_t kPitHz = 1193182;

dos::Regs video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  dos::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  dos::intr(0x10, r);
  return r;
}

int console_input(uint8_t fn) {
  dos::Regs r;
  r.set_ax(fn, 0);
  dos::int21(r);
  return r.al();
}

}  // namespace

// A return of 0 announces an extended key, whose code the next call delivers.
int kbd_read() { return console_input(0x07); }

int kbd_read_echo() {
  int c = console_input(0x07);
  if (c) video(uint16_t(0x0E00 | c), 0x0007);
  return c;
}

// Only peeks: the key stays in the buffer, and the zero flag means that none is waiting.
bool kbd_ready() {
  dos::Regs r;
  r.ax = 0x0100;
  dos::intr(0x16, r);
  return !r.zero();
}

void cursor_get(int* x, int* y) {
  dos::Regs r = video(0x0300);
  *x = (r.dx & 0xFF) + 1;
  *y = (r.dx >> 8) + 1;
}

void cursor_set(int x, int y) {
  if (x < 1) x = 1;
  if (y < 1) y = 1;
  // The row goes in the high byte: x=5, y=3 gives 0204h.
  video(0x0200, 0, 0, uint16_t((y - 1) << 8 | (x - 1)));
}

void cursor_shape(int shape) {
  bool mono = dos::peekb(kBiosData, kBdaVideoMode) == 7;
  uint8_t last = mono ? 13 : 7;
  // The cursor is given as first and last scan line: an underline covers 6 to 7, or 12 to 13 on a
  // monochrome adapter, and a block starts at 0.
  uint8_t first = shape == CURSOR_BLOCK ? 0 : uint8_t(last - 1);
  video(0x0100, 0, uint16_t(first << 8 | last));
}

int screen_columns() { return dos::peekw(kBiosData, kBdaColumns); }
int screen_last_row() { return dos::peekb(kBiosData, kBdaLastRow); }

void screen_clear() {
  uint16_t bottom_right = uint16_t(screen_last_row() << 8 | ((screen_columns() - 1) & 0xFF));
  video(0x0600, 0x0700, 0, bottom_right);
  // Scrolling the window clear does not move the cursor, so it is sent home separately.
  cursor_set(1, 1);
}

void con_write(const char* fmt, ...) {
  std::string text;
  va_list ap;
  va_start(ap, fmt);
  rtl::vformat(text, fmt, ap);
  va_end(ap);
  for (char c : text) video(uint16_t(0x0E00 | uint8_t(c)), 0x0007);
}

void speaker_on(unsigned hz) {
  if (hz == 0) return speaker_off();
  // The timer counts down from a 16-bit divisor: 440 Hz gives 2711. Below 19 Hz the divisor would
  // not fit and is held at FFFFh.
  uint32_t divisor = kPitHz / hz;
  if (divisor > 0xFFFF) divisor = 0xFFFF;
  if (divisor == 0) divisor = 1;
  dos::port_out(0x43, 0xB6);
  dos::port_out(0x42, uint8_t(divisor));
  dos::port_out(0x42, uint8_t(divisor >> 8));
  // Bits 0 and 1 connect the timer to the speaker; the other bits of the port belong to other
  // hardware and are written back unchanged.
  dos::port_out(0x61, uint8_t(dos::port_in(0x61) | 0x03));
}

void speaker_off() { dos::port_out(0x61, uint8_t(dos::port_in(0x61) & ~0x03)); }

void delay_ms(unsigned ms) {
  // The BIOS takes microseconds split over CX:DX: 1500 ms is 16E360h, so CX=0016h and DX=E360h.
  // The product wraps above 4294967 ms.
  uint32_t us = uint32_t(ms) * 1000;
  dos::Regs r;
  r.ax = 0x8600;
  r.cx = uint16_t(us >> 16);
  r.dx = uint16_t(us);
  dos::intr(0x15, r);
}
