#include "machine/dpmi/dpmi_host.h"

#include <cstdio>
#include <cstring>

#include "machine/cpu/cpu.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr uint8_t kLdtType = 0x82, kInterruptGate = 0x86, kInterruptGate32 = 0x8E;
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
  handler_return_ = m.add_native([this](Regs& r) { handler_returned(r); });
  raw_to_pm_ = m.add_native([this](Regs& r) { raw_to_protected(r); });
  raw_to_rm_ = m.add_native([this](Regs& r) { raw_to_real(r); });
  for (int i = 0; i < kCallbacks; ++i) callback_stubs_[i] = m.add_native([this, i](Regs& r) { callback_entered(i, r); });
  for (int k = 0; k < 3; ++k) routing_stubs_[k] = m.add_native([this, k](Regs& r) { routed(kRouted[k], r); });
  old_int2f_ = m.vector(0x2F);
  m.set_vector(0x2F, m.add_native([this](Regs& r) { multiplex(r); }));
}

uint8_t DpmiHost::cpu_type() const {
  const Traits t = traits(m_.cpu().model());
  return t.ops586 ? 5 : t.ops486 ? 4 : t.ops386 ? 3 : 2;
}
bool DpmiHost::wide_addresses() const { return m_.cpu().model() != Model::i80286; }

void DpmiHost::multiplex(Regs& r) {
  if (r.ax != 0x1687) return m_.chain(old_int2f_, r);
  r.ax = 0;
  r.bx = traits(m_.cpu().model()).ops386 ? 1 : 0;  // 32-bit clients on a 386 or later
  r.set_cl(cpu_type());
  r.dx = 0x005A;  // 0.90
  r.si = kAreaParagraphs;
  r.es = kEntry.seg;
  r.di = kEntry.off;
}

void DpmiHost::put_descriptor(uint32_t at, uint32_t base, uint32_t limit, uint8_t rights) {
  const uint8_t b[8] = {uint8_t(limit), uint8_t(limit >> 8), uint8_t(base), uint8_t(base >> 8),
                        uint8_t(base >> 16), rights, uint8_t(limit >> 16 & 0x0F), uint8_t(base >> 24)};
  for (uint32_t i = 0; i < 8; ++i) m_.mem().write8(at + i, b[i]);
}

bool DpmiHost::linear(uint16_t selector, uint32_t offset, uint32_t size, uint32_t* at) {
  const int slot = client().ldt.slot(selector);
  if (slot < 0) return false;
  const RawEntry e = client().ldt.get(slot);
  if (size == 0 || offset + size - 1 > e.limit() || offset + size - 1 < offset) return false;
  *at = e.base() + offset;
  return m_.mem().in_ram(*at, size);
}

// The real-mode segment of a selector whose segment starts on a paragraph
// below 1 MiB (what a reflected DOS call can reach), else 0.
uint16_t DpmiHost::real_segment(uint16_t selector) {
  const int slot = client().ldt.slot(selector);
  if (slot < 0) return 0;
  const uint32_t base = client().ldt.get(slot).base();
  return base < 0x100000 && !(base & 15) ? uint16_t(base >> 4) : 0;
}

// The first switch, from the client's FAR CALL (through kEntry's PUSHF and
// CALL): the far return lies at SS:SP.
void DpmiHost::enter(Regs& r) {
  const bool wide = r.ax & 1;
  if (wide && !traits(m_.cpu().model()).ops386) return r.fail(0x8021);
  Memory& mm = m_.mem();
  const uint16_t psp = m_.kernel().current_psp();
  if (r.es < 0x50 || psp == 0) return r.fail(0x8011);
  const uint16_t ip = mm.rw(r.ss, r.sp), cs = mm.rw(r.ss, uint16_t(r.sp + 2));
  const uint16_t env = mm.rw(psp, kEnvironment);
  const uint32_t area = uint32_t(r.es) << 4;
  clients_.emplace_back(psp, r.es, env, mm.a20(), Ldt(mm, area + kLdt));
  Client& c = client();
  c.wide = wide;
  const uint32_t cr0 = m_.cpu().regs32().cr0;
  c.mp = cr0 & 2, c.em = cr0 & 4;
  const uint16_t host = host_code(c);
  for (int i = 0; i < 32; ++i) c.exceptions[i] = {host, gates_[i].off};
  for (uint32_t a = kLdt; a < kAreaParagraphs * 16u; ++a) mm.write8(area + a, 0);
  put_descriptor(area + kGdt, 0, 0, 0);
  put_descriptor(area + kGdt + kHostCode, uint32_t(Machine::kRomSeg) << 4, 0xFFFF, Ldt::kCode);
  put_descriptor(area + kGdt + kLdtSelector, area + kLdt, Ldt::kEntries * 8 - 1, kLdtType);
  put_descriptor(area + kGdt + kHostCode32, uint32_t(Machine::kRomSeg) << 4, 0xFFFF, Ldt::kCode);
  mm.write8(area + kGdt + kHostCode32 + 6, 0x40);  // D: 32-bit
  for (int n = 0; n < 256; ++n) {
    const uint8_t g[8] = {uint8_t(gates_[n].off), uint8_t(gates_[n].off >> 8), uint8_t(host), 0,
                          0, uint8_t(wide ? kInterruptGate32 : kInterruptGate), 0, 0};
    for (uint32_t i = 0; i < 8; ++i) mm.write8(area + kIdt + n * 8 + i, g[i]);
  }
  auto selector = [&](uint32_t base, uint32_t limit, uint8_t rights, bool big = false) {
    const int slot = c.ldt.take(1);
    c.ldt.set(slot, base, limit, rights, big);
    return Ldt::selector(slot);
  };
  ProtectedSetup p = tables(c);
  p.cs = selector(uint32_t(cs) << 4, 0xFFFF, Ldt::kCode);
  p.ds = selector(uint32_t(r.ds) << 4, 0xFFFF, Ldt::kData, wide);
  p.ss = r.ss == r.ds ? p.ds : selector(uint32_t(r.ss) << 4, 0xFFFF, Ldt::kData, wide);
  p.es = selector(uint32_t(psp) << 4, 0xFF, Ldt::kData);
  c.ldt.fixed[p.es >> 3] = true;
  if (env) {
    const uint32_t size = uint32_t(mm.rw(uint16_t(env - 1), 3)) << 4;
    const uint16_t sel = selector(uint32_t(env) << 4, size ? size - 1 : 0xFFFF, Ldt::kData);
    c.ldt.fixed[sel >> 3] = true;
    mm.ww(psp, kEnvironment, sel);
  }
  c.locked_ss = selector(area, kLockedTop - 1, Ldt::kData, wide);
  c.ldt.fixed[c.locked_ss >> 3] = true;
  p.ip = ip;
  p.sp = uint16_t(r.sp + 4);
  p.flags = uint16_t(r.flags & ~CF);
  mm.set_a20(true);  // extended memory through the client's selectors
  m_.cpu().enter_protected(p);
}

// Every interrupt of a client comes here: INT 31h, the host's part of
// INT 2Fh and INT 21h, exceptions, and the rest down to real mode.
void DpmiHost::gate(uint8_t n, Regs& r) {
  if (clients_.empty()) return;
  // IRQs 0-7 share vectors 08h-0Fh with exceptions that push an error code.
  const bool exception = n < 32 && (!pushes_error(n) || !interrupt_frame(r));
  if (exception && client().exceptions[n].sel != host_code(client()))
    return client().wide ? to_handler32(n, r) : to_handler(n, r);
  if (exception && (pushes_error(n) || n == 6)) return fault(n, r);
  if (n == 0x31) return service(r);
  if (n == 0x2F && r.ax == 0x1686) {
    r.ax = 0;
    return;
  }
  if (n == 0x21 && r.ah() == 0x4C) return end_client(r.al());
  reflect(n, r);
}

// A software interrupt the client did not hook: in real mode through the
// vector, with the client's registers and flags, DS and ES as the real-mode
// segments of their selectors, on the host's stack.
void DpmiHost::reflect(uint8_t n, Regs& r) {
  Regs x = r;
  x.ds = real_segment(r.ds);
  x.es = real_segment(r.es);
  x.ss = client().area;
  x.sp = kStackTop;
  run_real(real_vector(n), x, nullptr);
  r.ax = x.ax, r.bx = x.bx, r.cx = x.cx, r.dx = x.dx, r.si = x.si, r.di = x.di, r.bp = x.bp;
  r.flags = uint16_t((r.flags & ~kArithFlags) | (x.flags & kArithFlags));
}

// Real-mode code for the client, from native code, with the upper halves of
// the general registers in and out of `wide` when given. DOS runs the child
// of a 4B00h that has no caller's frame on the CPU inside the call, as for
// any native caller (a nested client returns to this call as it ends).
void DpmiHost::run_real(FarPtr target, Regs& x, Regs32* wide) {
  if (x.ax == 0x4B00 && target == real_vector(0x21) && m_.native_at(target) >= 0) x.ss = 0;
  m_.cpu().in_real_mode([&] {
    if (wide) m_.cpu().set_gprs32(*wide);
    m_.chain(target, x);
    if (wide) *wide = m_.cpu().regs32();
  });
}

// What a client held goes back: its extended memory, the A20 line, the
// environment segment in its PSP. Its LDT and DOS memory lie in DOS blocks
// of its own, which DOS frees as the process ends.
void DpmiHost::release(Client& c) {
  for (auto [at, kb] : c.blocks) m_.extended_pool().give(at >> 10, kb);
  c.blocks.clear();
  for (Callback& cb : callbacks_)
    if (cb.psp == c.psp) cb = {};
  m_.cpu().set_coprocessor_control(c.mp, c.em);
  if (clients_.empty() && m_.vector(0x1C) == routing_stubs_[0]) m_.set_vector(0x1C, routed_from_[0]);
  m_.mem().set_a20(c.a20);
  m_.mem().ww(c.psp, kEnvironment, c.env);
}

// The client's end: INT 21h AH=4Ch in real mode, where DOS returns to the parent.
void DpmiHost::end_client(uint8_t code) { m_.cpu().leave_protected(ending(code)); }

Regs DpmiHost::ending(uint8_t code) {
  Client c = client();
  clients_.pop_back();
  release(c);
  Regs x;
  x.ax = uint16_t(0x4C00 | code);
  x.ds = x.es = c.psp;
  x.ss = c.area;
  x.sp = kStackTop;
  x.cs = kExit.seg;
  x.ip = kExit.off;
  x.flags = 0x0202;
  return x;
}

bool DpmiHost::interrupt_frame(const Regs& r) {
  const int slot = client().ldt.slot(r.cs);
  return slot >= 0 && (client().ldt.get(slot).rights() & 0x18) == 0x18 && (r.flags & 0x0002);
}

uint32_t DpmiHost::stack_base(uint16_t ss) {
  const int slot = client().ldt.slot(ss);
  return slot < 0 ? 0 : client().ldt.get(slot).base();
}

bool DpmiHost::stack_big(uint16_t ss) {
  const int slot = client().ldt.slot(ss);
  return slot >= 0 && (client().ldt.get(slot).b[6] & 0x40);
}

// The client's exception handler, on the stack it faulted on, with the 0.9
// frame: the return into the host, the error code, CS:IP, FLAGS, SS:SP.
void DpmiHost::to_handler(uint8_t n, Regs& r) {
  const bool error = pushes_error(n);
  const uint16_t code = error ? r.ip : 0, ip = error ? r.cs : r.ip, cs = error ? r.flags : r.cs;
  const uint32_t base = stack_base(r.ss);
  Memory& mm = m_.mem();
  const uint16_t sp = uint16_t(r.sp + (error ? 2 : 0));  // as the instruction found it
  const uint16_t flags = error ? mm.read16(base + uint16_t(sp - 2)) : r.flags;
  const uint16_t frame[8] = {handler_return_.off, kHostCode, code, ip, cs, flags, sp, r.ss};
  const uint16_t at = uint16_t(sp - sizeof frame);
  for (int i = 0; i < 8; ++i) mm.write16(base + uint16_t(at + 2 * i), frame[i]);
  r.sp = at;
  r.cs = client().exceptions[n].sel;
  r.ip = uint16_t(client().exceptions[n].off);
  r.flags = uint16_t(flags & ~(IF | TF));
}

// The handler's RETF: SS:SP holds the error code, then the CS:IP, FLAGS and
// SS:SP to go on with, which it may have changed.
void DpmiHost::handler_returned(Regs& r) {
  if (clients_.empty()) return;
  if (client().wide) return handler_returned32(r);
  const uint32_t at = stack_base(r.ss) + uint16_t(r.sp - 6);
  Memory& mm = m_.mem();
  r.ip = mm.read16(at + 2), r.cs = mm.read16(at + 4), r.flags = mm.read16(at + 6);
  r.sp = mm.read16(at + 8), r.ss = mm.read16(at + 10);
}

// An exception with no handler ends the client.
// An exception with an error code has it under the gate's IP, CS and FLAGS
// (in dwords for a 32-bit client).
void DpmiHost::fault(uint8_t n, const Regs& r) {
  const bool error = pushes_error(n);
  char text[96];
  if (client().wide) {
    const uint32_t esp = m_.cpu().regs32().esp;
    const uint32_t at = stack_base(r.ss) + (stack_big(r.ss) ? esp : esp & 0xFFFF), first = at + (error ? 4 : 0);
    Memory& mm = m_.mem();
    std::snprintf(text, sizeof text, "DPMI client ended: exception %02Xh at %04X:%08X, error code %04X\r\n", n,
                  mm.read16(first + 4), uint32_t(mm.read16(first)) | uint32_t(mm.read16(first + 2)) << 16,
                  error ? mm.read16(at) : 0);
  } else {
    std::snprintf(text, sizeof text, "DPMI client ended: exception %02Xh at %04X:%04X, error code %04X\r\n", n,
                  error ? r.flags : r.cs, error ? r.cs : r.ip, error ? r.ip : 0);
  }
  say(text);
  end_client(0xFF);
}

void DpmiHost::say(const char* text) {
  const uint16_t len = uint16_t(std::strlen(text));
  const uint16_t area = client().area, at = kStackTop - 0x100;  // the bottom of the host's stack
  m_.mem().write(area, at, text, len);
  Regs x;
  x.ax = 0x4000, x.bx = 2, x.cx = len, x.ds = area, x.dx = at;
  x.ss = area, x.sp = kStackTop;
  m_.cpu().in_real_mode([&] { m_.interrupt(0x21, x); });
}

void DpmiHost::process_ended(uint16_t psp) {
  while (!clients_.empty() && client().psp == psp) {
    Client c = client();
    clients_.pop_back();
    release(c);
  }
}

}  // namespace machine
