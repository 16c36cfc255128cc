// Protected-mode code that real mode reaches: real-mode callbacks (INT 31h
// 0303h/0304h), INT 1Ch, 23h and 24h routed to the client's handlers, and the
// raw mode switches of 0305h/0306h.
#include "machine/cpu/fault.h"
#include "machine/dpmi/dpmi_host.h"

namespace machine {

namespace {

constexpr uint16_t kNoCallback = 0x8015, kInvalidCallback = 0x8024, kInvalidAddress = 0x8025;
constexpr uint16_t kArithFlags = 0x0CD5;
constexpr uint32_t kStructureSize = 0x32;

}  // namespace

ProtectedSetup DpmiHost::tables(const Client& c) const {
  const uint32_t area = uint32_t(c.area) << 4;
  ProtectedSetup p;
  p.gdt_base = area + kGdt, p.gdt_limit = 0x1F;
  p.idt_base = area + kIdt, p.idt_limit = 0x7FF;
  p.ldt = kLdtSelector;
  return p;
}

DpmiHost::Client* DpmiHost::owner(uint16_t psp) {
  for (Client& c : clients_)
    if (c.psp == psp) return &c;
  return nullptr;
}

bool DpmiHost::call_client(Client& c, Target at, uint16_t ds, uint16_t es, Regs& r, Regs32& high) {
  if (c.locked_sp < kStackTop + kLockedLevel) return false;
  ProtectedSetup p = tables(c);
  p.cs = at.sel, p.ip = at.off;
  p.wide = c.wide;
  p.ss = c.locked_ss, p.sp = c.locked_sp;
  p.ds = ds, p.es = es;
  c.locked_sp = uint16_t(c.locked_sp - kLockedLevel);
  struct Level {
    Client& c;
    ~Level() { c.locked_sp = uint16_t(c.locked_sp + kLockedLevel); }
  } level{c};
  try {
    m_.cpu().call_protected(p, host_code(c), r, &high);
  } catch (const Fault&) {
    return false;  // a selector that does not load: nothing ran
  }
  return true;
}

// 0303h-0306h.
bool DpmiHost::callbacks(Regs& r) {
  if (r.ax < 0x0303 || r.ax > 0x0306) return false;
  Client& c = client();
  switch (r.ax) {
    case 0x0303: {
      int i = 0;
      while (i < kCallbacks && callbacks_[i].used) ++i;
      const int slot = i < kCallbacks ? c.ldt.take(1) : -1;
      if (slot < 0) return r.fail(kNoCallback), true;
      uint32_t at;
      const uint32_t esi = get32(r, &Regs::si, &Regs32::esi), edi = get32(r, &Regs::di, &Regs32::edi);
      if (c.ldt.slot(r.ds) < 0 || !linear(r.es, edi, kStructureSize, &at)) {
        c.ldt.free(slot);
        return r.fail(kInvalidAddress), true;
      }
      c.ldt.set(slot, 0, 0xFFFF, Ldt::kData);
      c.ldt.fixed[size_t(slot)] = true;
      callbacks_[i] = {true, c.psp, {r.ds, esi}, {r.es, edi}, Ldt::selector(slot)};
      r.cx = callback_stubs_[i].seg, r.dx = callback_stubs_[i].off;
      return true;
    }
    case 0x0304:
      for (int i = 0; i < kCallbacks; ++i) {
        Callback& cb = callbacks_[i];
        if (!cb.used || cb.psp != c.psp || callback_stubs_[i] != FarPtr{r.cx, r.dx}) continue;
        c.ldt.free(cb.stack_selector >> 3);
        cb = {};
        return true;
      }
      return r.fail(kInvalidCallback), true;
    case 0x0305:  // nothing to save: both routines only return
      r.ax = 0;
      r.bx = kEntry.seg, r.cx = uint16_t(kEntry.off + 6);
      r.si = host_code(c);
      put32(r, &Regs::di, &Regs32::edi, uint16_t(kEntry.off + 6));
      return true;
    case 0x0306:
      r.bx = raw_to_pm_.seg, r.cx = raw_to_pm_.off;
      r.si = host_code(c);
      put32(r, &Regs::di, &Regs32::edi, raw_to_rm_.off);
      return true;
  }
  return false;
}

// Real mode FAR CALLed callback i: its registers go into the client's
// structure, the client's procedure runs with DS:SI on the real-mode stack
// and ES:DI on the structure, and real mode goes on with the structure that
// ES:DI names as the procedure returns, CS:IP and SS:SP included.
void DpmiHost::callback_entered(int i, Regs& r) {
  Callback& cb = callbacks_[i];
  Client* c = cb.used ? owner(cb.psp) : nullptr;
  Memory& mm = m_.mem();
  const uint16_t sp = uint16_t(r.sp - 6);  // where the far return lies
  const uint16_t live_flags = m_.cpu().regs().flags;
  uint32_t at = 0;
  const int slot = c ? c->ldt.slot(cb.structure.sel) : -1;
  if (slot >= 0) {
    const RawEntry e = c->ldt.get(slot);
    at = e.base() + cb.structure.off;
    if (uint64_t(cb.structure.off) + kStructureSize - 1 > e.limit() || !mm.in_ram(at, kStructureSize)) at = 0;
  }
  Regs x = r;
  x.sp = sp, x.flags = live_flags;
  if (at) write_structure(at, x);
  Regs pm = r;
  pm.si = sp, pm.di = uint16_t(cb.structure.off);
  if (at) c->ldt.set_base(cb.stack_selector >> 3, uint32_t(r.ss) << 4);
  Regs32 high;
  high.edi = cb.structure.off;
  if (!at || !call_client(*c, cb.procedure, cb.stack_selector, cb.structure.sel, pm, high)) {
    r.sp = uint16_t(sp + 4);  // a callback that is gone returns at once
    r.flags = live_flags;
    return;
  }
  uint32_t back;
  if (!linear(pm.es, c->wide ? high.edi : pm.di, kStructureSize, &back)) back = at;
  read_structure(back, r);
  r.ip = mm.read16(back + 0x2A), r.cs = mm.read16(back + 0x2C);
  r.sp = mm.read16(back + 0x2E), r.ss = mm.read16(back + 0x30);
}

// INT 1Ch, 23h and 24h in real mode reach the client's protected-mode
// handler when it has one, else the real-mode handler found before the host's.
void DpmiHost::routed(uint8_t n, Regs& r) {
  int k = 0;
  while (kRouted[k] != n) ++k;
  if (!clients_.empty()) {
    Client& c = client();
    const Target handler = gate_target(c, n);
    if (handler.sel != host_code(c)) {
      Regs pm = r;
      Regs32 high;
      if (call_client(c, handler, 0, 0, pm, high)) {
        r.ax = pm.ax, r.bx = pm.bx, r.cx = pm.cx, r.dx = pm.dx, r.si = pm.si, r.di = pm.di, r.bp = pm.bp;
        r.flags = uint16_t((r.flags & ~kArithFlags) | (pm.flags & kArithFlags));
        return;
      }
    }
  }
  m_.chain(routed_from_[k], r);
}

// A client's handler for a routed vector puts the host's hook into the real-mode table.
void DpmiHost::route(uint8_t n, bool to_client) {
  for (int k = 0; k < 3; ++k) {
    if (kRouted[k] != n || !to_client || m_.vector(n) == routing_stubs_[k]) continue;
    routed_from_[k] = m_.vector(n);
    m_.set_vector(n, routing_stubs_[k]);
  }
}

FarPtr DpmiHost::real_vector(uint8_t n) {
  for (int k = 0; k < 3; ++k)
    if (kRouted[k] == n && m_.vector(n) == routing_stubs_[k]) return routed_from_[k];
  return m_.vector(n);
}

// A raw switch (JMPed to): AX = DS, CX = ES, DX = SS, BX = SP, SI = CS, DI = IP.
void DpmiHost::raw_to_protected(Regs& r) {
  if (clients_.empty()) return;
  Client& c = client();
  const int code = c.ldt.slot(r.si), stack = c.ldt.slot(r.dx);
  const Regs32 w = m_.cpu().regs32();  // EBX and EDI in full
  if (code < 0 || stack < 0 || (c.ldt.get(code).rights() & 0x18) != 0x18 ||
      (c.ldt.get(stack).rights() & 0x1A) != 0x12)
  {
    say("DPMI client ended: raw switch to a bad selector\r\n");
    r = ending(0xFF);
    return;
  }
  ProtectedSetup p = tables(c);
  p.cs = r.si, p.ip = c.wide ? w.edi : r.di, p.ss = r.dx, p.sp = c.wide ? w.ebx : r.bx;
  p.ds = c.ldt.slot(r.ax) >= 0 ? r.ax : 0;
  p.es = c.ldt.slot(r.cx) >= 0 ? r.cx : 0;
  p.flags = uint16_t(m_.cpu().regs().flags & ~CF);
  m_.cpu().enter_protected(p);
}

void DpmiHost::raw_to_real(Regs& r) {
  if (clients_.empty()) return;
  Regs x = r;
  x.ds = r.ax, x.es = r.cx, x.ss = r.dx, x.sp = r.bx, x.cs = r.si, x.ip = r.di;
  x.flags = uint16_t(m_.cpu().regs().flags & ~CF);
  m_.cpu().leave_protected(x);
}

}  // namespace machine
