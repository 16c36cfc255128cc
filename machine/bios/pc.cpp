#include "machine/bios/pc.h"

#include "machine/bios/bda.h"
#include "machine/bios/identity.h"
#include "machine/frontends/frontend.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

namespace machine {

namespace {
constexpr uint64_t kKeyPollUs = 100000;
// Blocking key reads answered "end of input" in a row before the machine
// gives up on a program that will never see another key.
constexpr int kMaxReadsAtEnd = 64;
// Interrupt checks between looks at the front end (about a million instructions).
constexpr uint32_t kFrontendEvery = 256;
// A CPU halted with interrupts off waits this long between looks at the host.
constexpr uint64_t kHaltedWaitUs = 1000;

uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }
}  // namespace

Pc::Pc(Machine& m)
    : m_(m),
      video_(m.mem()),
      keyboard_(m.mem()),
      timer_(m),
      speaker_([this](uint32_t hz) { fe_->tone(hz); }),
      default_fe_(std::make_unique<Frontend>()),
      fe_(default_fe_.get()) {
  Memory& mem = m.mem();
  mem.ww(bda::kSeg, bda::kEquipment, 0x0021);
  mem.ww(bda::kSeg, bda::kMemoryKb, 640);
  identity::install(mem);
  m.set_vector(0x10, m.add_native([this](Regs& r) { int10(r); }));
  m.set_vector(0x16, m.add_native([this](Regs& r) { int16(r); }));
  m.set_vector(0x1A, m.add_native([this](Regs& r) { int1a(r); }));
  m.set_vector(0x15, m.add_native([this](Regs& r) { int15(r); }));
  m.set_vector(0x11, m.add_native([&mem](Regs& r) { r.ax = mem.rw(bda::kSeg, bda::kEquipment); }));
  m.set_vector(0x12, m.add_native([&mem](Regs& r) { r.ax = mem.rw(bda::kSeg, bda::kMemoryKb); }));
  m.set_vector(0x08, m.add_native([this](Regs& r) {
    timer_.ticks();
    m_.interrupt(0x1C, r);
  }));
}

Pc::~Pc() = default;

void Pc::set_frontend(Frontend* fe) { fe_ = fe ? fe : default_fe_.get(); }

void Pc::set_screen_size(int cols, int rows) {
  if (cols == video_.cols() && rows == video_.rows()) return;
  video_.resize(cols, rows);
  fe_->changed();
}

void Pc::console_out(const uint8_t* s, size_t n, int attr) {
  fe_->output(s, n);
  for (int bells = video_.teletype(s, n, true, attr); bells > 0; --bells) fe_->bell();
  fe_->changed();
}

// --- keyboard --------------------------------------------------------------

void Pc::check_power() {
  if (m_.powered_off()) throw PowerOff{};
}

int Pc::next_key() {
  while (keyboard_.empty()) {
    check_power();
    if (fe_->at_input_end() && keyboard_.empty()) {
      if (++reads_at_end_ > kMaxReadsAtEnd) {
        m_.power_off();
        check_power();
      }
      return -1;
    }
    fe_->refresh();
    fe_->poll_input(kKeyPollUs);
  }
  reads_at_end_ = 0;
  return keyboard_.pop();
}

bool Pc::key_ready() {
  if (keyboard_.empty()) fe_->poll_input(0);
  return !keyboard_.empty();
}

bool Pc::take_break() {
  if (keyboard_.empty() || !key::is_break(keyboard_.peek())) return false;
  keyboard_.pop();
  return true;
}

void Pc::int16(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      int k = next_key();
      r.ax = k < 0 ? 0x2C1A : uint16_t(k);
      break;
    }
    case 0x01:
    case 0x11:
      if (key_ready()) {
        r.ax = keyboard_.peek();
        r.set_flag(ZF, false);
      } else {
        r.set_flag(ZF, true);
      }
      break;
    case 0x02:
    case 0x12:
      r.set_al(keyboard_.shift_flags());
      if (r.ah() == 0x12) r.set_ah(0);
      break;
    case 0x05:
      r.set_al(keyboard_.push(r.cx) ? 0 : 1);
      break;
    default:
      break;
  }
}

// --- timer, clock and waiting -----------------------------------------------

void Pc::int1a(Regs& r) {
  switch (r.ah()) {
    case 0x00: {
      uint32_t t = timer_.ticks();
      r.set_al(timer_.take_midnight() ? 1 : 0);
      r.cx = uint16_t(t >> 16);
      r.dx = uint16_t(t);
      break;
    }
    case 0x01:
      timer_.set_ticks(uint32_t(r.cx) << 16 | r.dx);
      break;
    case 0x02: {
      DosTime t = m_.kernel().now();
      r.set_ch(bcd(t.hour));
      r.set_cl(bcd(t.minute));
      r.set_dh(bcd(t.second));
      r.set_dl(0);
      r.ok();
      break;
    }
    case 0x04: {
      DosTime t = m_.kernel().now();
      r.set_ch(bcd(t.year / 100));
      r.set_cl(bcd(t.year % 100));
      r.set_dh(bcd(t.month));
      r.set_dl(bcd(t.day));
      r.ok();
      break;
    }
    default:
      break;
  }
}

void Pc::int15(Regs& r) {
  if (r.ah() == 0xC0) return identity::system_configuration(r);
  if (r.ah() == 0x86) {
    fe_->refresh();
    if (!fe_->typed_ahead()) fe_->wait_us(m_, uint64_t(r.cx) << 16 | r.dx);
    check_power();
    r.set_ah(0);
    r.ok();
    return;
  }
  r.set_ah(0x86);  // function not supported
  r.set_flag(CF, true);
}

// --- video -----------------------------------------------------------------

void Pc::int10(Regs& r) {
  if (r.ah() == 0x0E) {
    uint8_t c = r.al();
    fe_->output(&c, 1);
  }
  if (video_.service(r)) fe_->bell();
  fe_->changed();
}

// --- ports and interrupts ----------------------------------------------------

uint8_t Pc::port_in(uint16_t port) {
  if (port >= 0x40 && port <= 0x43) return timer_.port_in(port);
  if (port == 0x61) return speaker_.port_in();
  return 0xFF;
}

void Pc::port_out(uint16_t port, uint8_t value) {
  if (port >= 0x40 && port <= 0x43) {
    timer_.port_out(port, value);
    if (port == 0x42) speaker_.retune(timer_.channel2_hz());
  } else if (port == 0x61) {
    speaker_.port_out(value, timer_.channel2_hz());
  }
}

// The front end is looked at every so many calls and at every tick: the
// terminal draws what a running program wrote, and a Ctrl-C typed meanwhile
// reaches the keyboard queue, where DOS's break checks find it.
int Pc::take_interrupt(bool enabled) {
  if (++interrupt_polls_ % kFrontendEvery == 0) {
    fe_->changed();
    fe_->poll_break();
  }
  if (!enabled || !timer_.tick_due()) return -1;
  timer_.tick_delivered();
  fe_->poll_break();
  return 0x08;
}

void Pc::idle(bool enabled) {
  if (!enabled) {
    fe_->wait_us(m_, kHaltedWaitUs);
    return;
  }
  uint64_t now = m_.now_us(), due = timer_.next_tick_us();
  if (due <= now) return;
  fe_->refresh();
  fe_->wait_us(m_, due - now);
}

}  // namespace machine
