#include "machine/dpmi/dpmi_host.h"

#include <cstdio>
#include <string>

#include "machine/cpu/cpu.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr uint8_t kData = 0x92, kCode = 0x9A, kLdtType = 0x82, kInterruptGate = 0x86;
constexpr uint16_t kArithFlags = 0x0CD5;  // CF PF AF ZF SF DF OF
constexpr uint16_t kEnvironment = 0x2C;

bool pushes_error(uint8_t n) { return n == 8 || (n >= 10 && n <= 14); }

}  // namespace

DpmiHost::DpmiHost(Machine& m) : m_(m) {
  const FarPtr stub = m.add_native([this](Regs& r) { enter(r); });
  const uint8_t entry[] = {0x9C, 0x9A, uint8_t(stub.off), uint8_t(stub.off >> 8), uint8_t(stub.seg),
                           uint8_t(stub.seg >> 8), 0xCB, 0x90, 0xCD, 0x21, 0xF4, 0xEB, 0xFD};
  m.mem().write(kEntry.seg, kEntry.off, entry, sizeof entry);
  for (int n = 0; n < 256; ++n) gates_[n] = m.add_native([this, n](Regs& r) { gate(uint8_t(n), r); });
  old_int2f_ = m.vector(0x2F);
  m.set_vector(0x2F, m.add_native([this](Regs& r) { multiplex(r); }));
}

void DpmiHost::multiplex(Regs& r) {
  if (r.ax != 0x1687) return m_.chain(old_int2f_, r);
  r.ax = 0;
  r.bx = 0;  // 16-bit clients only
  r.set_cl(m_.cpu().model() == Model::i80386 ? 3 : 2);
  r.dx = 0x005A;  // 0.90
  r.si = kAreaParagraphs;
  r.es = kEntry.seg;
  r.di = kEntry.off;
}

void DpmiHost::put_descriptor(uint32_t at, uint32_t base, uint32_t limit, uint8_t rights) {
  Memory& mm = m_.mem();
  const uint8_t b[8] = {uint8_t(limit), uint8_t(limit >> 8), uint8_t(base), uint8_t(base >> 8),
                        uint8_t(base >> 16), rights, uint8_t(limit >> 16 & 0x0F), uint8_t(base >> 24)};
  for (int i = 0; i < 8; ++i) mm.write8(at + i, b[i]);
}

uint16_t DpmiHost::ldt_entry(int index, uint32_t base, uint32_t limit, uint8_t rights) {
  put_descriptor(area_base() + kLdt + index * 8, base, limit, rights);
  return uint16_t(index << 3 | 4);
}

// The real-mode segment of a selector whose segment starts on a paragraph
// below 1 MiB (what a reflected DOS call can reach), else 0.
uint16_t DpmiHost::real_segment(uint16_t selector) const {
  const uint16_t index = selector >> 3;
  if (!(selector & 4) || index >= kLdtEntries || clients_.empty()) return 0;
  Memory& mm = m_.mem();
  const uint16_t area = clients_.back().area, at = uint16_t(kLdt + index * 8);
  const uint32_t base = mm.rb(area, at + 2) | mm.rb(area, at + 3) << 8 | mm.rb(area, at + 4) << 16 |
                        uint32_t(mm.rb(area, at + 7)) << 24;
  return base < 0x100000 && !(base & 15) ? uint16_t(base >> 4) : 0;
}

// The first switch, from the client's FAR CALL (through kEntry's PUSHF and
// CALL): the far return lies at SS:SP.
void DpmiHost::enter(Regs& r) {
  if (r.ax & 1) return r.fail(0x8021);  // a 32-bit client: not yet
  Memory& mm = m_.mem();
  const uint16_t psp = m_.kernel().current_psp();
  if (r.es < 0x50 || psp == 0) return r.fail(0x8011);
  const uint16_t ip = mm.rw(r.ss, r.sp), cs = mm.rw(r.ss, uint16_t(r.sp + 2));
  const uint16_t env = mm.rw(psp, kEnvironment);
  clients_.push_back({psp, r.es, env});
  const uint32_t area = area_base();
  for (uint32_t a = 0; a < kStackTop - kLdt; ++a) mm.wb(r.es, uint16_t(kLdt + a), 0);
  put_descriptor(area + kGdt, 0, 0, 0);
  put_descriptor(area + kGdt + 8, uint32_t(Machine::kRomSeg) << 4, 0xFFFF, kCode);
  put_descriptor(area + kGdt + kLdtSelector, area + kLdt, kLdtEntries * 8 - 1, kLdtType);
  put_descriptor(area + kGdt + 0x18, 0, 0, 0);
  for (int n = 0; n < 256; ++n) {
    const uint32_t at = area + kIdt + n * 8;
    const uint8_t g[8] = {uint8_t(gates_[n].off), uint8_t(gates_[n].off >> 8), kHostCode, 0, 0, kInterruptGate, 0, 0};
    for (int i = 0; i < 8; ++i) mm.write8(at + i, g[i]);
  }
  ProtectedSetup p;
  p.gdt_base = area + kGdt, p.gdt_limit = 0x1F;
  p.idt_base = area + kIdt, p.idt_limit = 0x7FF;
  p.ldt = kLdtSelector;
  p.cs = ldt_entry(1, uint32_t(cs) << 4, 0xFFFF, kCode);
  p.ds = ldt_entry(2, uint32_t(r.ds) << 4, 0xFFFF, kData);
  p.ss = r.ss == r.ds ? p.ds : ldt_entry(3, uint32_t(r.ss) << 4, 0xFFFF, kData);
  p.es = ldt_entry(4, uint32_t(psp) << 4, 0xFF, kData);
  if (env) {
    const uint32_t size = uint32_t(mm.rw(uint16_t(env - 1), 3)) << 4;
    mm.ww(psp, kEnvironment, ldt_entry(5, uint32_t(env) << 4, size ? size - 1 : 0xFFFF, kData));
  }
  p.ip = ip;
  p.sp = uint16_t(r.sp + 4);
  p.flags = uint16_t(r.flags & ~CF);
  m_.cpu().enter_protected(p);
}

// Every interrupt of a client comes here: INT 31h, the host's part of
// INT 2Fh and INT 21h, exceptions, and the rest down to real mode.
void DpmiHost::gate(uint8_t n, Regs& r) {
  if (clients_.empty()) return;
  if (pushes_error(n)) return fault(n, r);
  if (n == 0x31) return service(r);
  if (n == 0x2F && r.ax == 0x1686) {
    r.ax = 0;
    return;
  }
  if (n == 0x21 && r.ah() == 0x4C) return end_client(r.al());
  reflect(n, r);
}

void DpmiHost::service(Regs& r) {
  r.set_flag(CF, false);
  switch (r.ax) {
    case 0x0400:
      r.ax = 0x005A;
      r.bx = 0x0002;  // reflected interrupts go to real mode
      r.set_cl(m_.cpu().model() == Model::i80386 ? 3 : 2);
      r.dx = 0x0870;
      return;
    default: r.fail(0x8001);
  }
}

// A software interrupt the client did not hook: in real mode through the
// vector, with the client's registers and flags, DS and ES as the real-mode
// segments of their selectors, on the host's stack.
void DpmiHost::reflect(uint8_t n, Regs& r) {
  Regs x = r;
  x.ds = real_segment(r.ds);
  x.es = real_segment(r.es);
  x.ss = clients_.back().area;
  x.sp = kStackTop;
  m_.cpu().in_real_mode([&] { m_.interrupt(n, x); });
  r.ax = x.ax, r.bx = x.bx, r.cx = x.cx, r.dx = x.dx, r.si = x.si, r.di = x.di, r.bp = x.bp;
  r.flags = uint16_t((r.flags & ~kArithFlags) | (x.flags & kArithFlags));
}

// The client's end: its environment segment back in the PSP, then INT 21h
// AH=4Ch in real mode, where DOS returns to the parent.
void DpmiHost::end_client(uint8_t code) {
  const Client c = clients_.back();
  clients_.pop_back();
  m_.mem().ww(c.psp, kEnvironment, c.env);
  Regs x;
  x.ax = uint16_t(0x4C00 | code);
  x.ds = x.es = c.psp;
  x.ss = c.area;
  x.sp = kStackTop;
  x.cs = kExit.seg;
  x.ip = kExit.off;
  x.flags = 0x0202;
  m_.cpu().leave_protected(x);
}

// An exception with no handler ends the client; the frame under the stub
// holds the error code, then IP, CS and FLAGS.
void DpmiHost::fault(uint8_t n, const Regs& r) {
  char text[96];
  const int len = std::snprintf(text, sizeof text, "DPMI client ended: exception %02Xh at %04X:%04X, error code %04X\r\n",
                                n, r.flags, r.cs, r.ip);
  const uint16_t area = clients_.back().area;
  const uint16_t at = kStackTop - 0x100;  // the bottom of the host's stack
  m_.mem().write(area, at, text, uint16_t(len));
  Regs x;
  x.ax = 0x4000, x.bx = 2, x.cx = uint16_t(len), x.ds = area, x.dx = at;
  x.ss = area, x.sp = kStackTop;
  m_.cpu().in_real_mode([&] { m_.interrupt(0x21, x); });
  end_client(0xFF);
}

void DpmiHost::process_ended(uint16_t psp) {
  while (!clients_.empty() && clients_.back().psp == psp) clients_.pop_back();
}

}  // namespace machine
