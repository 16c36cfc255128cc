#include "dos/int86.h"

#include <exception>

#include "dos/machine_link.h"
#include "dos/session_state.h"
#include "machine/bios/pc.h"
#include "machine/machine.h"

namespace dos {

namespace {
// Shared by every shell: whoever starts a shell's process attaches it (and
// the caller's again afterwards), and the count covers all of them.
machine::Machine* g_machine = nullptr;
uint16_t g_psp = 0;
uint64_t g_calls = 0;
SHARED_STATE(g_machine);
SHARED_STATE(g_psp);
SHARED_STATE(g_calls);
}  // namespace

void attach(machine::Machine* m, uint16_t psp) {
  g_machine = m;
  g_psp = psp;
}

machine::Machine* attached_machine() { return g_machine; }

void intr(uint8_t n, Regs& r) {
  // A machine that is powered off takes no more calls: the shell unwinds at
  // once from whatever loop it is in. Calls that put things back on the way
  // out still run.
  if (g_machine->powered_off() && !std::uncaught_exceptions()) throw machine::PowerOff{};
  ++g_calls;
  machine::Regs m;
  m.ax = r.ax; m.bx = r.bx; m.cx = r.cx; m.dx = r.dx;
  m.si = r.si; m.di = r.di; m.bp = r.bp; m.ds = r.ds; m.es = r.es;
  m.flags = uint16_t((r.flags & 0x0FD5) | 0x0202);
  g_machine->interrupt(n, m);
  r.ax = m.ax; r.bx = m.bx; r.cx = m.cx; r.dx = m.dx;
  r.si = m.si; r.di = m.di; r.bp = m.bp; r.ds = m.ds; r.es = m.es;
  r.flags = m.flags;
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

uint16_t xfer_seg() { return uint16_t(g_psp + 0x10); }
uint16_t shell_psp() { return g_psp; }

}  // namespace dos
