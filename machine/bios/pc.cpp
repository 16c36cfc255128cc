#include "machine/bios/pc.h"

#include <algorithm>

#include "machine/bios/bda.h"
#include "machine/bios/extended_memory.h"
#include "machine/bios/frontend.h"
#include "machine/bios/identity.h"
#include "machine/cpu/cpu.h"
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
// A halted CPU waiting for its next tick looks for typed keys this often.
constexpr uint64_t kIdleStepUs = 10000;
// The stack of hardware interrupts raised from native waits, and how deep
// they may nest there.
constexpr uint16_t kIrqStackSeg = Machine::kRomSeg;
constexpr uint16_t kIrqStackTop = 0xD000, kIrqStackLow = 0xC100;
constexpr int kMaxIrqDepth = 8;

// Marks the front end's calls made between CPU instructions.
struct CpuSide {
  bool& flag;
  const bool was;
  explicit CpuSide(bool& f) : flag(f), was(f) { flag = true; }
  ~CpuSide() { flag = was; }
};

uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }
}  // namespace

Pc::Pc(Machine& m)
    : m_(m),
      video_(m.mem()),
      keyboard_(m.mem()),
      timer_(m),
      a20_(m.mem()),
      speaker_([this](uint32_t hz) { fe_->tone(hz); }),
      default_fe_(std::make_unique<Frontend>()),
      fe_(default_fe_.get()) {
  Memory& mem = m.mem();
  mem.ww(bda::kSeg, bda::kEquipment, m.config().fpu ? 0x0023 : 0x0021);  // bit 1: a coprocessor
  mem.ww(bda::kSeg, bda::kMemoryKb, 640);
  clock_.start_from_host(m.now_us());
  identity::install(mem);
  m.set_vector(0x10, m.add_native([this](Regs& r) { int10(r); }));
  m.set_vector(0x16, m.add_native([this](Regs& r) { int16(r); }));
  m.set_vector(0x1A, m.add_native([this](Regs& r) { int1a(r); }));
  int15_stub_ = m.add_native([this](Regs& r) { int15(r); });
  m.set_vector(0x15, int15_stub_);
  m.set_vector(0x11, m.add_native([&mem](Regs& r) { r.ax = mem.rw(bda::kSeg, bda::kEquipment); }));
  m.set_vector(0x12, m.add_native([&mem](Regs& r) { r.ax = mem.rw(bda::kSeg, bda::kMemoryKb); }));
  m.set_vector(0x08, m.add_native([this](Regs& r) {
    timer_.ticks();
    m_.interrupt(0x1C, r);
    master_.end_of_interrupt(0);
  }));
  int09_stub_ = m.add_native([this](Regs& r) { int09(r); });
  m.set_vector(0x09, int09_stub_);
  // IRQ 13, the coprocessor's error: the AT BIOS clears the error latch
  // (port F0h), ends the interrupt on both controllers and hands the
  // exception on as the NMI, where the 8087's went.
  m.set_vector(0x75, m.add_native([this](Regs& r) {
    slave_.end_of_interrupt(5);
    master_.end_of_interrupt(2);
    m_.interrupt(0x02, r);
  }));
}

void Pc::coprocessor_error(bool nmi) {
  if (nmi) nmi_ = true;
  else slave_.raise(5);
}

Pc::~Pc() = default;

void Pc::set_frontend(Frontend* fe) { fe_ = fe ? fe : default_fe_.get(); }

void Pc::set_screen_size(int cols, int rows) {
  if (cols == video_.cols() && rows == video_.rows()) return;
  video_.resize(cols, rows);
  fe_->changed();
}

// In slices, so that a front end that keeps the rows scrolling off the top
// sees them long before the video's store of them fills up.
void Pc::console_out(const uint8_t* s, size_t n, int attr) {
  fe_->output(s, n);
  constexpr size_t kSlice = 1024;
  size_t at = 0;
  do {
    size_t len = std::min(kSlice, n - at);
    for (int bells = video_.teletype(s + at, len, true, attr); bells > 0; --bells) fe_->bell();
    fe_->changed();
    at += len;
  } while (at < n);
}

// --- keyboard --------------------------------------------------------------

void Pc::check_power() {
  if (m_.powered_off()) throw PowerOff{};
}

int Pc::next_key() {
  for (deliver_keys(true); keyboard_.empty(); deliver_keys(true)) {
    check_power();
    if (fe_->at_input_end() && (deliver_keys(true), keyboard_.empty())) {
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
  deliver_keys();
  if (keyboard_.empty()) {
    fe_->poll_input(0);
    deliver_keys();
  }
  return !keyboard_.empty();
}

void Pc::bring_in_break() {
  fe_->poll_break();
  deliver_keys();
}

bool Pc::take_break() {
  deliver_keys();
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

ClockTime Pc::now() const { return clock_.read(m_.now_us()); }

bool Pc::start_clock_at(const ClockTime& t) { return clock_.start_at(t, m_.now_us()); }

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
      ClockTime t = now();
      r.set_ch(bcd(t.hour));
      r.set_cl(bcd(t.minute));
      r.set_dh(bcd(t.second));
      r.set_dl(0);
      r.ok();
      break;
    }
    case 0x04: {
      ClockTime t = now();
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
  if (extended_memory::service(r, m_.mem(), a20_)) return sync_a20();
  if (r.ah() == 0x4F) return;  // keyboard intercept: each scan code goes on as it is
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

void Pc::set_a20(bool on) {
  a20_.set(on);
  sync_a20();
}

void Pc::sync_a20() {
  kbc_.set_output_port(uint8_t((kbc_.output_port() & ~0x02) | (a20_.controller() ? 0x02 : 0)));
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
  switch (port) {
    case 0x20: case 0x21: return master_.port_in(port - 0x20);
    case 0xA0: case 0xA1: return slave_.port_in(port - 0xA0);
    case 0x60: return kbc_.read_data();
    case 0x64:
      // A program that polls the keyboard gets the next typed key.
      if (keyboard_idle()) {
        CpuSide on_cpu(cpu_side_);
        fe_->poll_input(0);
      }
      load_scan();
      return kbc_.status();
    case 0x61: return speaker_.port_in();
    case 0x92: return a20_.port92();
    default: break;
  }
  if (port >= 0x40 && port <= 0x43) return timer_.port_in(port);
  return 0xFF;
}

void Pc::port_out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20: case 0x21: return master_.port_out(port - 0x20, value);
    case 0xA0: case 0xA1: return slave_.port_out(port - 0xA0, value);
    case 0x60:
      kbc_.write_data(value);
      return a20_.set_controller(kbc_.output_port() & 0x02);
    case 0x64:
      kbc_.write_command(value);
      return a20_.set_controller(kbc_.output_port() & 0x02);
    case 0x92: return a20_.write_port92(value);
    default: break;
  }
  if (port >= 0x40 && port <= 0x43) {
    timer_.port_out(port, value);
    if (port == 0x42) speaker_.retune(timer_.channel2_hz());
  } else if (port == 0x61) {
    speaker_.port_out(value, timer_.channel2_hz());
  }
}

// The front end is looked at every so many calls and at every tick: the
// terminal draws what a running program wrote, and a Ctrl-C typed meanwhile
// reaches the keyboard, where DOS's break checks find it. A program with a
// keyboard handler of its own is handed typed keys as they come.
int Pc::take_interrupt(bool enabled) {
  CpuSide on_cpu(cpu_side_);
  if (++interrupt_polls_ % kFrontendEvery == 0) {
    fe_->changed();
    fe_->poll_break();
  }
  if (timer_.tick_due()) {
    timer_.tick_delivered();
    master_.raise(0);
    fe_->poll_break();
  }
  if (keyboard_idle() && own_keyboard_handler()) fe_->poll_input(0);
  load_scan();
  if (nmi_) {
    nmi_ = false;
    return 2;
  }
  if (!enabled) return -1;
  cascade();
  int line = master_.pending();
  if (line == 2) {
    master_.acknowledge(2);
    const int slave_line = slave_.pending();
    return slave_.acknowledge(slave_line < 0 ? 7 : slave_line);  // none left: spurious IRQ 15
  }
  return line < 0 ? -1 : master_.acknowledge(line);
}

void Pc::idle(bool enabled) {
  CpuSide on_cpu(cpu_side_);
  if (!enabled) {
    fe_->wait_us(m_, kHaltedWaitUs);
    return;
  }
  for (;;) {
    if (keyboard_idle() && own_keyboard_handler()) fe_->poll_input(0);
    load_scan();
    uint64_t now = m_.now_us(), due = timer_.next_tick_us();
    cascade();
    if (nmi_ || master_.pending() >= 0 || due <= now || m_.powered_off()) return;
    fe_->refresh();
    fe_->wait_us(m_, std::min(due - now, kIdleStepUs));
  }
}

// --- the keyboard as hardware --------------------------------------------------

// Keys typed while the CPU runs come as its interrupts; typed while the
// machine waits natively they reach the BIOS queue at once, as they would
// on a PC whose CPU waits with interrupts on.
bool Pc::type_key(uint16_t word, uint8_t mods) {
  if (!kbc_.type(word, mods)) return false;
  if (cpu_side_) load_scan();
  else deliver_keys();
  return true;
}

void Pc::load_scan() {
  if (kbc_.advance(!keyboard_.full()) && kbc_.interrupts_enabled()) master_.raise(1);
}

bool Pc::own_keyboard_handler() const { return m_.vector(uint8_t(master_.base() + 1)) != int09_stub_; }

Regs Pc::irq_regs() const {
  Regs r;
  Regs running = m_.cpu().regs();
  r.ss = kIrqStackSeg;
  r.sp = kIrqStackTop;
  if (running.ss == kIrqStackSeg && running.sp > kIrqStackLow && running.sp <= kIrqStackTop)
    r.sp = uint16_t(running.sp & ~1);
  r.ds = r.es = bda::kSeg;
  r.flags = IF;
  return r;
}

// IRQ 1 goes through its vector when the controller would raise it. When
// it cannot come (masked, a handler still in service, interrupts off at the
// controller) and a key is being waited for, the BIOS takes the code itself
// rather than wait for ever. A handler that leaves the code unread loses it.
void Pc::deliver_keys(bool waiting) {
  if (irq_depth_ >= kMaxIrqDepth) return;
  struct Depth {
    int& d;
    explicit Depth(int& n) : d(++n) {}
    ~Depth() { --d; }
  } depth(irq_depth_);
  for (load_scan(); kbc_.output_full(); load_scan()) {
    if (master_.can_deliver(1)) {
      uint8_t vector = master_.acknowledge(1);
      Regs r = irq_regs();
      if (m_.vector(vector) == int09_stub_) int09(r);  // the BIOS's own, without the detour
      else m_.interrupt(vector, r);
    } else if (waiting) {
      keyboard_service(irq_regs());
    } else {
      return;
    }
    if (kbc_.output_full()) kbc_.read_data();
  }
}

}  // namespace machine
