// What differs for a 32-bit client: registers in full (EDI, ESI, EDX
// offsets and results) and exception handler frames in dwords, on a stack
// addressed by ESP when its segment is big.
#include "machine/dpmi/dpmi_host.h"

namespace machine {

namespace {

bool pushes_error(uint8_t n) { return n == 8 || (n >= 10 && n <= 14); }

}  // namespace

uint32_t DpmiHost::get32(const Regs& r, uint16_t Regs::*low, uint32_t Regs32::*full) {
  return client().wide ? m_.cpu().regs32().*full : r.*low;
}

void DpmiHost::put32(Regs& r, uint16_t Regs::*low, uint32_t Regs32::*full, uint32_t v) {
  r.*low = uint16_t(v);
  if (!client().wide) return;
  Regs32 w = m_.cpu().regs32();
  w.*full = v;
  m_.cpu().set_gprs32(w);
}

DpmiHost::Target DpmiHost::gate_target(const Client& c, uint8_t n) {
  const uint32_t gate = (uint32_t(c.area) << 4) + kIdt + n * 8u;
  Memory& mm = m_.mem();
  return {mm.read16(gate + 2), uint32_t(mm.read16(gate)) | uint32_t(mm.read16(gate + 6)) << 16};
}

// The 32-bit gate's frame at SS:ESP: (error code,) EIP, CS, EFLAGS. The
// handler gets, under the stack pointer the exception found, the return
// into the host, the error code, EIP, CS, EFLAGS, ESP and SS, each a dword;
// the gate's own frame is rebuilt under that to go to the handler.
void DpmiHost::to_handler32(uint8_t n, Regs& r) {
  Memory& mm = m_.mem();
  Regs32 w = m_.cpu().regs32();
  const bool big = stack_big(r.ss);
  const uint32_t base = stack_base(r.ss), sp = big ? w.esp : (w.esp & 0xFFFF);
  auto dword = [&](uint32_t off) { return uint32_t(mm.read16(base + off)) | uint32_t(mm.read16(base + off + 2)) << 16; };
  const bool error = pushes_error(n);
  const uint32_t code = error ? dword(sp) : 0, first = sp + (error ? 4 : 0);
  const uint32_t eip = dword(first), cs = dword(first + 4) & 0xFFFF, eflags = dword(first + 8);
  const uint32_t old_sp = first + 12;  // as the instruction found it
  const uint32_t frame[8] = {handler_return_.off, kHostCode32, code, eip, cs, eflags, old_sp, r.ss};
  const Target handler = client().exceptions[n];
  const uint32_t gate_frame[3] = {handler.off, handler.sel, eflags & ~uint32_t(IF | TF)};
  uint32_t at = old_sp - sizeof frame - sizeof gate_frame;
  if (!big) at &= 0xFFFF;
  for (int i = 0; i < 3; ++i) mm.write16(base + at + 4 * i, uint16_t(gate_frame[i])), mm.write16(base + at + 4 * i + 2, uint16_t(gate_frame[i] >> 16));
  for (int i = 0; i < 8; ++i) mm.write16(base + at + 12 + 4 * i, uint16_t(frame[i])), mm.write16(base + at + 14 + 4 * i, uint16_t(frame[i] >> 16));
  w.esp = big ? at : (w.esp & 0xFFFF0000u) | at;
  m_.cpu().set_gprs32(w);
  r.ip = uint16_t(handler.off), r.cs = handler.sel, r.flags = uint16_t(gate_frame[2]);
}

// The handler's 32-bit RETF: SS:ESP holds the error code, then the EIP, CS,
// EFLAGS, ESP and SS to go on with, which it may have changed. The IRETD
// frame for them goes under that ESP on that stack.
void DpmiHost::handler_returned32(Regs& r) {
  Memory& mm = m_.mem();
  Regs32 w = m_.cpu().regs32();
  const uint32_t base = stack_base(r.ss), sp = stack_big(r.ss) ? w.esp : (w.esp & 0xFFFF);
  auto dword = [&](uint32_t off) { return uint32_t(mm.read16(base + off)) | uint32_t(mm.read16(base + off + 2)) << 16; };
  const uint32_t eip = dword(sp + 4), cs = dword(sp + 8) & 0xFFFF, eflags = dword(sp + 12);
  const uint32_t esp = dword(sp + 16);
  const uint16_t ss = uint16_t(dword(sp + 20));
  const bool big = stack_big(ss);
  const uint32_t to_base = stack_base(ss), at = (big ? esp : (esp & 0xFFFF)) - 12;
  const uint32_t back[3] = {eip, cs, eflags};
  for (int i = 0; i < 3; ++i)
    mm.write16(to_base + (big ? at : at & 0xFFFF) + 4 * i, uint16_t(back[i])),
        mm.write16(to_base + (big ? at : at & 0xFFFF) + 4 * i + 2, uint16_t(back[i] >> 16));
  r.ss = ss;
  w.esp = big ? at : (esp & 0xFFFF0000u) | (at & 0xFFFF);
  m_.cpu().set_gprs32(w);
  r.ip = uint16_t(eip), r.cs = uint16_t(cs), r.flags = uint16_t(eflags);
}

}  // namespace machine
