#include "machine/kernel/console.h"

#include <algorithm>
#include <cstring>

#include "machine/bios/frontend.h"
#include "machine/bios/pc.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {
constexpr uint8_t kCtrlZ = 0x1A;
constexpr size_t kCookedLineMax = 4096;

bool is_break(int k) { return k == key::kCtrlC || k == key::kCtrlBreak; }
}  // namespace

Console::Console(Kernel& k) : k_(k), pc_(k.machine().pc()), ansi_(pc_) {}

void Console::show(const uint8_t* s, size_t n) {
  if (ansi_.enabled()) ansi_.write(s, n);
  else pc_.console_out(s, n);
}

int Console::next_key() { return ansi_.enabled() ? ansi_.next_key() : pc_.next_key(); }

// --- handles 0 and 1 ---------------------------------------------------------

bool Console::std_is_console(Std which) {
  // A critical-error handler must reach the user even when the failing device
  // is the one standard output points at.
  if (k_.in_critical_error()) return true;
  const OpenFile* f = k_.fs().handle_file(which == Std::In ? 0 : 1);
  return !f || f->dev == Device::Con;
}

// Reads and writes through a redirected handle look for a Ctrl-C under BREAK
// ON, as the handle calls themselves do.
int Console::read_redirected_byte() {
  if (k_.break_checking()) check_break();
  uint8_t b = 0;
  uint16_t got = 0;
  if (k_.fs().read_handle(0, &b, 1, &got) || got == 0) return -1;
  return b;
}

void Console::out(const uint8_t* s, size_t n, bool check_break) {
  if (check_break && pc_.take_break()) report_break();
  if (std_is_console(Std::Out)) {
    show(s, n);
    return;
  }
  if (k_.break_checking()) this->check_break();
  for (size_t done = 0; done < n;) {
    uint16_t chunk = uint16_t(std::min<size_t>(n - done, 0xFFFF)), put = 0;
    if (k_.fs().write_handle(1, s + done, chunk, &put) || put == 0) return;
    done += put;
  }
}

// --- break --------------------------------------------------------------------

// DOS shows ^C, then raises INT 23h; when the handler returns, the function
// starts again.
void Console::report_break() {
  static const uint8_t kCaret[] = {'^', 'C', '\r', '\n'};
  pc_.console_out(kCaret, sizeof kCaret);
  pending_scan_ = -1;
  k_.ctrl_c();
}

// --- character input ------------------------------------------------------------

int Console::read_char(bool echo, bool check_break) {
  if (pending_scan_ >= 0) {
    int scan = pending_scan_;
    pending_scan_ = -1;
    return scan;
  }
  int c;
  if (!std_is_console(Std::In)) {
    c = read_redirected_byte();
    if (c < 0) return kCtrlZ;
  } else {
    int k;
    for (;;) {
      k = next_key();
      if (k < 0) return kCtrlZ;
      if (!(check_break && is_break(k))) break;
      report_break();
    }
    c = k == key::kCtrlBreak ? 0x03 : (k & 0xFF);
    if (c == 0) pending_scan_ = k >> 8;
  }
  if (echo && c != 0) {
    uint8_t b = uint8_t(c);
    out(&b, 1, false);
  }
  return c;
}

bool Console::char_ready(bool check_break) {
  if (pending_scan_ >= 0 || ansi_.key_waiting()) return true;
  if (!std_is_console(Std::In)) {
    if (k_.break_checking()) this->check_break();
    const OpenFile* f = k_.fs().handle_file(0);
    return f && k_.fs().input_ready(*f);
  }
  if (pc_.key_ready() && check_break && pc_.take_break()) report_break();
  return pc_.key_ready();
}

// --- line input -------------------------------------------------------------------

// DOS's line editing: characters echo as typed (control characters as ^X),
// Backspace removes the last one from the screen too, Esc cancels the line
// with a backslash and starts again below, a full line beeps.
bool Console::read_line(std::string& line, size_t max, bool redirected) {
  line.clear();
  std::string widths;  // screen columns each character took
  auto echo = [&](const char* s, size_t n) { pc_.console_out(reinterpret_cast<const uint8_t*>(s), n); };
  for (;;) {
    int k;
    if (redirected) {
      // A file's lines end in CR LF or LF alone.
      k = read_redirected_byte();
      bool after_cr = redirected_cr_;
      redirected_cr_ = k == '\r';
      if (k == '\n' && after_cr && line.empty()) continue;
      if (k == '\n') return true;
    } else {
      k = next_key();
    }
    if (k < 0) return false;
    if (!redirected && is_break(k)) {
      report_break();
      line.clear();
      widths.clear();
      continue;
    }
    uint8_t c = uint8_t(k);
    if (c == 0 && !redirected) continue;  // extended keys edit nothing here
    if (c == '\r') return true;
    if (c == 0x08 || c == 0x7F) {
      if (line.empty()) continue;
      for (int i = 0; i < widths.back(); ++i) echo("\b \b", 3);
      line.pop_back();
      widths.pop_back();
      continue;
    }
    if (c == 0x1B && !redirected) {
      echo("\\\r\n", 3);
      line.clear();
      widths.clear();
      continue;
    }
    if (line.size() + 1 >= max) {
      echo("\a", 1);
      continue;
    }
    int col = pc_.video().cursor(pc_.video().active_page()).col;
    if (c < 0x20 && c != '\t') {
      char shown[2] = {'^', char(c + 0x40)};
      echo(shown, 2);
    } else {
      echo(reinterpret_cast<const char*>(&c), 1);
    }
    int now = pc_.video().cursor(pc_.video().active_page()).col;
    widths.push_back(char(now > col ? now - col : 1));
    line.push_back(char(c));
  }
}

// AH=0Ah: DS:DX -> max, count, text; the text ends with CR, which is echoed
// alone (the caller moves to the next line).
void Console::buffered_input(Regs& r) {
  if (pc_.take_break()) report_break();
  uint8_t max = k_.mem().rb(r.ds, r.dx);
  if (max == 0) return;
  std::string line;
  bool entered = read_line(line, max, !std_is_console(Std::In));
  uint16_t at = uint16_t(r.dx + 2);
  k_.mem().write(r.ds, at, line.data(), line.size());
  k_.mem().wb(r.ds, uint16_t(at + line.size()), '\r');
  k_.mem().wb(r.ds, uint16_t(r.dx + 1), uint8_t(line.size()));
  if (entered) pc_.console_out(reinterpret_cast<const uint8_t*>("\r"), 1);
}

// --- INT 21h 01h-0Ch ----------------------------------------------------------------

void Console::input_echo(Regs& r) { r.set_al(uint8_t(read_char(true, true))); }

void Console::output_char(Regs& r) {
  uint8_t c = r.dl();
  out(&c, 1, true);
  r.set_al(c == '\t' ? ' ' : c);
}

void Console::aux_input(Regs& r) { r.set_al(kCtrlZ); }  // no auxiliary device

// DL=FFh reads a key if one waits (ZF clear) or answers at once (ZF set);
// any other DL is written.
void Console::direct_io(Regs& r) {
  if (r.dl() != 0xFF) {
    uint8_t c = r.dl();
    out(&c, 1, false);
    r.set_al(c);
  } else if (char_ready(false)) {
    r.set_al(uint8_t(read_char(false, false)));
    r.set_flag(ZF, false);
  } else {
    r.set_al(0);
    r.set_flag(ZF, true);
  }
}

void Console::direct_input(Regs& r) { r.set_al(uint8_t(read_char(false, false))); }

void Console::input_no_echo(Regs& r) { r.set_al(uint8_t(read_char(false, true))); }

// The text runs to the first '$' (at most to the end of its segment).
void Console::display_string(Regs& r) {
  size_t n = 0;
  while (n < 0x10000 - size_t(r.dx) && k_.mem().rb(r.ds, uint16_t(r.dx + n)) != '$') ++n;
  std::string text(n, '\0');
  k_.mem().read(r.ds, r.dx, text.data(), n);
  out(reinterpret_cast<const uint8_t*>(text.data()), n, true);
  r.set_al('$');
}

void Console::input_status(Regs& r) { r.set_al(char_ready(true) ? 0xFF : 0x00); }

// Empties the keyboard queue, then AL names the input function that follows
// (01h, 06h, 07h, 08h or 0Ah); any other AL reads nothing.
void Console::flush_and_read(Regs& r) {
  pc_.keyboard().clear();
  pending_scan_ = -1;
  switch (r.al()) {
    case 0x01: return input_echo(r);
    case 0x06: return direct_io(r);
    case 0x07: return direct_input(r);
    case 0x08: return input_no_echo(r);
    case 0x0A: return buffered_input(r);
    default: return r.set_al(0);
  }
}

// --- the CON device -----------------------------------------------------------------

int Console::read(uint8_t* buf, int n) {
  if (n <= 0) return 0;
  if (cooked_.empty()) {
    std::string line;
    bool entered = read_line(line, kCookedLineMax, false);
    if (!entered && line.empty()) return 0;
    if (entered) {
      pc_.console_out(reinterpret_cast<const uint8_t*>("\r\n"), 2);
      line += "\r\n";
    }
    cooked_ = std::move(line);
  }
  size_t take = std::min(cooked_.size(), size_t(n));
  std::memcpy(buf, cooked_.data(), take);
  cooked_.erase(0, take);
  return int(take);
}

void Console::write(const uint8_t* buf, int n) {
  if (n <= 0) return;
  if (pc_.take_break()) report_break();
  show(buf, size_t(n));
}

bool Console::input_ready() { return !cooked_.empty() || ansi_.key_waiting() || pc_.key_ready(); }

bool Console::input_ended() {
  return cooked_.empty() && pc_.keyboard().empty() && pc_.frontend().at_input_end();
}

void Console::check_break() {
  if (pc_.take_break()) report_break();
}

}  // namespace machine
