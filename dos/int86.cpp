#include "dos/int86.h"

#include <exception>

#include "dos/hostlink.h"
#include "dos/machine_link.h"
#include "dos/session_state.h"
#include "machine/bios/pc.h"
#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

namespace dos {

namespace {
// Shared by every shell: whoever starts a shell's process attaches it (and
// the caller's again afterwards), the count covers all of them, and the
// serial belongs to the machine.
machine::Machine* g_machine = nullptr;
uint16_t g_psp = 0;
uint64_t g_calls = 0;
uint32_t g_serial = 0;
int g_putting_back = 0;  // PuttingBack scopes alive, in whichever shell
SHARED_STATE(g_machine);
SHARED_STATE(g_putting_back);
SHARED_STATE(g_psp);
SHARED_STATE(g_calls);
SHARED_STATE(g_serial);

// The status and control flags the shell sets; the machine keeps the others.
constexpr uint16_t kShellFlags = 0x0FD5;

void to_machine(const Regs& r, machine::Regs& m) {
  m.ax = r.ax; m.bx = r.bx; m.cx = r.cx; m.dx = r.dx;
  m.si = r.si; m.di = r.di; m.bp = r.bp; m.ds = r.ds; m.es = r.es;
  m.flags = uint16_t((m.flags & ~kShellFlags) | (r.flags & kShellFlags));
}

void from_machine(const machine::Regs& m, Regs& r) {
  r.ax = m.ax; r.bx = m.bx; r.cx = m.cx; r.dx = m.dx;
  r.si = m.si; r.di = m.di; r.bp = m.bp; r.ds = m.ds; r.es = m.es;
  r.flags = m.flags;
}
}  // namespace

void attach(machine::Machine* m, uint16_t psp) {
  if (m != g_machine) ++g_serial;
  g_machine = m;
  g_psp = psp;
}

PuttingBack::PuttingBack() { ++g_putting_back; }
PuttingBack::~PuttingBack() { --g_putting_back; }

void intr(uint8_t n, Regs& r) {
  // A machine that is powered off takes no more calls: the shell unwinds at
  // once from whatever loop it is in. Calls that put things back on the way
  // out still run, and never throw: not out of a destructor, nor while
  // another exception is on its way.
  const bool putting_back = g_putting_back > 0 || std::uncaught_exceptions() > 0;
  if (g_machine->powered_off() && !putting_back) throw machine::PowerOff{};
  ++g_calls;
  machine::Regs m;
  to_machine(r, m);
  m.flags |= 0x0200;  // interrupts enabled, as for a program's INT
  if (!putting_back) {
    g_machine->interrupt(n, m);
  } else {
    try {
      g_machine->interrupt(n, m);
    } catch (const machine::PowerOff&) {
      m.ax = 5;  // access denied: the call did not finish
      m.flags |= 0x0001;
    }
  }
  from_machine(m, r);
}

uint64_t call_count() { return g_calls; }

uint8_t peekb(uint16_t seg, uint16_t off) { return g_machine->mem().rb(seg, off); }
uint16_t peekw(uint16_t seg, uint16_t off) { return g_machine->mem().rw(seg, off); }
void pokeb(uint16_t seg, uint16_t off, uint8_t v) { g_machine->mem().wb(seg, off, v); }
void pokew(uint16_t seg, uint16_t off, uint16_t v) { g_machine->mem().ww(seg, off, v); }
void far_read(uint16_t seg, uint16_t off, void* dst, size_t n) {
  g_machine->mem().read(seg, off, dst, n);
}
void far_write(uint16_t seg, uint16_t off, const void* src, size_t n) {
  g_machine->mem().write(seg, off, src, n);
}

uint8_t* far_span(uint16_t seg, uint16_t off, size_t n) {
  machine::Memory& mem = g_machine->mem();
  uint32_t lin = (uint32_t(seg) << 4) + off;
  uint32_t limit = mem.a20() ? machine::Memory::kSize : machine::Memory::kOneMiB;
  if (lin + n > limit || (n && !mem.contiguous(lin, uint32_t(n)))) return nullptr;
  return mem.data() + mem.offset(lin);
}

uint32_t machine_serial() { return g_serial; }

FarPtr native_stub(NativeHandler handler) {
  machine::FarPtr p = g_machine->add_native([handler = std::move(handler)](machine::Regs& m) {
    Regs r;
    from_machine(m, r);
    handler(r);
    to_machine(r, m);
  });
  return FarPtr{p.seg, p.off};
}

uint8_t port_in(uint16_t port) { return g_machine->pc().port_in(port); }
void port_out(uint16_t port, uint8_t value) { g_machine->pc().port_out(port, value); }

uint16_t xfer_seg() { return uint16_t(g_psp + 0x10); }
uint16_t shell_psp() { return g_psp; }

}  // namespace dos

bool host_input_ended() {
  machine::Machine* m = dos::g_machine;
  return !m || m->powered_off() || m->kernel().console().input_ended();
}

bool host_powered_off() { return !dos::g_machine || dos::g_machine->powered_off(); }

void host_check_break() {
  machine::Machine* m = dos::g_machine;
  if (!m || m->powered_off()) return;
  m->pc().bring_in_break();
  m->kernel().console().check_break();
}
