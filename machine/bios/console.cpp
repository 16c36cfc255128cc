// The DOS console: INT 21h functions 01h-0Ch and the CON device, over the
// BIOS keyboard and teletype. Input and output follow handles 0 and 1 when
// they have been redirected away from the console.
#include <cstring>

#include "machine/bios/pc.h"
#include "machine/frontends/frontend.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

namespace machine {

namespace {
constexpr uint8_t kCtrlZ = 0x1A;
constexpr size_t kCookedLineMax = 4096;
// A byte of scratch memory for reads through handle 0.
constexpr uint16_t kScratchSeg = Machine::kRomSeg;
constexpr uint16_t kScratchOff = 0xE000;
constexpr uint16_t kDevice = 0x80, kConsoleIn = 0x01, kConsoleOut = 0x02;

bool is_break(int k) { return k == key::kCtrlC || k == key::kCtrlBreak; }
}  // namespace

// --- handles 0 and 1 ---------------------------------------------------------

// Asks the kernel how a standard handle is set: a console device unless it
// says otherwise (a kernel without the service counts as console).
bool Pc::std_handle_is_console(uint16_t handle, uint16_t bit) {
  // A critical-error handler must reach the user even when the failing device
  // is the one standard output points at.
  if (m_.kernel().in_critical_error()) return true;
  Regs q;
  q.ax = 0x4400;
  q.bx = handle;
  probing_ = true;  // the answer for CON must not wait for input
  m_.kernel().int21(q);
  probing_ = false;
  if (q.carry()) return true;
  return (q.dx & kDevice) && (q.dx & bit);
}

int Pc::read_redirected_byte() {
  Regs q;
  q.ax = 0x3F00;
  q.bx = 0;
  q.cx = 1;
  q.ds = kScratchSeg;
  q.dx = kScratchOff;
  m_.kernel().int21(q);
  if (q.carry() || q.ax == 0) return -1;
  return m_.mem().rb(kScratchSeg, kScratchOff);
}

void Pc::dos_write(const uint8_t* s, size_t n, bool check_break) {
  if (check_break && take_break()) report_break();
  if (std_handle_is_console(1, kConsoleOut)) {
    console_out(s, n);
    return;
  }
  for (size_t done = 0; done < n;) {
    size_t chunk = std::min<size_t>(n - done, 256);
    m_.mem().write(kScratchSeg, kScratchOff, s + done, chunk);
    Regs q;
    q.ax = 0x4000;
    q.bx = 1;
    q.cx = uint16_t(chunk);
    q.ds = kScratchSeg;
    q.dx = kScratchOff;
    m_.kernel().int21(q);
    if (q.carry() || q.ax == 0) return;
    done += chunk;
  }
}

// --- break --------------------------------------------------------------------

// DOS shows ^C, then raises INT 23h; when the handler returns, the function
// starts again.
void Pc::report_break() {
  static const uint8_t kCaret[] = {'^', 'C', '\r', '\n'};
  console_out(kCaret, sizeof kCaret);
  pending_scan_ = -1;
  m_.kernel().ctrl_c();
}

// --- character input ------------------------------------------------------------

int Pc::dos_read_char(bool echo, bool check_break) {
  if (pending_scan_ >= 0) {
    int scan = pending_scan_;
    pending_scan_ = -1;
    return scan;
  }
  int c;
  if (!std_handle_is_console(0, kConsoleIn)) {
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
    dos_write(&b, 1, false);
  }
  return c;
}

bool Pc::dos_char_ready(bool check_break) {
  if (pending_scan_ >= 0) return true;
  if (!std_handle_is_console(0, kConsoleIn)) {
    Regs q;
    q.ax = 0x4406;
    q.bx = 0;
    m_.kernel().int21(q);
    return !q.carry() && q.al() == 0xFF;
  }
  if (key_ready() && check_break && take_break()) report_break();
  return key_ready();
}

// --- line input -------------------------------------------------------------------

// DOS's line editing: characters echo as typed (control characters as ^X),
// Backspace removes the last one from the screen too, Esc cancels the line
// with a backslash and starts again below, a full line beeps.
bool Pc::read_line(std::string& line, size_t max, bool redirected) {
  line.clear();
  std::string widths;  // screen columns each character took
  auto echo = [&](const char* s, size_t n) { console_out(reinterpret_cast<const uint8_t*>(s), n); };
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
    int col = video_.cursor(video_.active_page()).col;
    if (c < 0x20 && c != '\t') {
      char shown[2] = {'^', char(c + 0x40)};
      echo(shown, 2);
    } else {
      echo(reinterpret_cast<const char*>(&c), 1);
    }
    int now = video_.cursor(video_.active_page()).col;
    widths.push_back(char(now > col ? now - col : 1));
    line.push_back(char(c));
  }
}

// AH=0Ah: DS:DX -> max, count, text; the text ends with CR, which is echoed
// alone (the caller moves to the next line).
void Pc::dos_buffered_input(Regs& r) {
  uint8_t max = m_.mem().rb(r.ds, r.dx);
  if (max == 0) return;
  std::string line;
  bool entered = read_line(line, max, !std_handle_is_console(0, kConsoleIn));
  uint16_t at = uint16_t(r.dx + 2);
  m_.mem().write(r.ds, at, line.data(), line.size());
  m_.mem().wb(r.ds, uint16_t(at + line.size()), '\r');
  m_.mem().wb(r.ds, uint16_t(r.dx + 1), uint8_t(line.size()));
  if (entered) console_out(reinterpret_cast<const uint8_t*>("\r"), 1);
}

// --- INT 21h 01h-0Ch ----------------------------------------------------------------

void Pc::dos_console(Regs& r) {
  switch (r.ah()) {
    case 0x01:
      r.set_al(uint8_t(dos_read_char(true, true)));
      break;
    case 0x02: {
      uint8_t c = r.dl();
      dos_write(&c, 1, true);
      r.set_al(c == '\t' ? ' ' : c);
      break;
    }
    case 0x03:  // no auxiliary device
      r.set_al(kCtrlZ);
      break;
    case 0x04:
    case 0x05:
      break;
    case 0x06:
      if (r.dl() != 0xFF) {
        uint8_t c = r.dl();
        dos_write(&c, 1, false);
        r.set_al(c);
      } else if (dos_char_ready(false)) {
        r.set_al(uint8_t(dos_read_char(false, false)));
        r.set_flag(ZF, false);
      } else {
        r.set_al(0);
        r.set_flag(ZF, true);
      }
      break;
    case 0x07:
      r.set_al(uint8_t(dos_read_char(false, false)));
      break;
    case 0x08:
      r.set_al(uint8_t(dos_read_char(false, true)));
      break;
    case 0x09: {
      // The text runs to the first '$' (at most to the end of its segment).
      size_t n = 0;
      while (n < 0x10000 - size_t(r.dx) && m_.mem().rb(r.ds, uint16_t(r.dx + n)) != '$') ++n;
      std::string text(n, '\0');
      m_.mem().read(r.ds, r.dx, text.data(), n);
      dos_write(reinterpret_cast<const uint8_t*>(text.data()), n, true);
      r.set_al('$');
      break;
    }
    case 0x0A:
      if (take_break()) report_break();
      dos_buffered_input(r);
      break;
    case 0x0B:
      r.set_al(dos_char_ready(true) ? 0xFF : 0x00);
      break;
    case 0x0C: {
      uint8_t fn = r.al();
      keyboard_.clear();
      pending_scan_ = -1;
      if (fn == 0x01 || fn == 0x06 || fn == 0x07 || fn == 0x08 || fn == 0x0A) {
        r.set_ah(fn);
        dos_console(r);
        r.set_ah(0x0C);
      } else {
        r.set_al(0);
      }
      break;
    }
    default:
      break;
  }
}

// --- the CON device -----------------------------------------------------------------

int Pc::con_read(uint8_t* buf, int n) {
  if (n <= 0) return 0;
  if (cooked_.empty()) {
    std::string line;
    bool entered = read_line(line, kCookedLineMax, false);
    if (!entered && line.empty()) return 0;
    if (entered) {
      console_out(reinterpret_cast<const uint8_t*>("\r\n"), 2);
      line += "\r\n";
    }
    cooked_ = std::move(line);
  }
  size_t take = std::min(cooked_.size(), size_t(n));
  std::memcpy(buf, cooked_.data(), take);
  cooked_.erase(0, take);
  return int(take);
}

void Pc::con_write(const uint8_t* buf, int n) {
  if (n <= 0) return;
  if (take_break()) report_break();
  console_out(buf, size_t(n));
}

bool Pc::con_input_ready() { return !cooked_.empty() || key_ready(); }

bool Pc::con_input_eof() {
  if (probing_ || !cooked_.empty() || !keyboard_.empty()) return false;
  return fe_->at_input_end() && keyboard_.empty();
}

}  // namespace machine
