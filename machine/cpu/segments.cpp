// Protected mode's segments: selectors looked up in the GDT or LDT, the
// descriptor's rights and privilege checked as each kind of load asks, the
// limit and rights checked on every access, and the far transfers between
// code segments (JMP, CALL, RET), through call gates to an inner ring and
// back out, or to another task (tasks.cpp). A check that fails throws the fault with its error code before
// anything the program sees has changed.
#include "machine/cpu/segments_internal.h"

namespace machine {

namespace {

[[noreturn]] void fail(uint8_t vector, uint16_t selector) { throw Fault::selector(vector, selector); }

}  // namespace

Descriptor decode_descriptor(const RawDescriptor& raw) {
  const uint8_t* b = raw.b;
  Descriptor d;
  d.limit = uint32_t(b[0] | b[1] << 8 | (b[6] & 0x0F) << 16);
  d.base = uint32_t(b[2] | b[3] << 8 | b[4] << 16 | b[7] << 24);
  d.rights = b[5];
  d.flags = b[6] & 0xF0;
  if (d.flags & kGranular) d.limit = d.limit << 12 | 0xFFF;
  return d;
}

// Linear memory goes to the physical: the A20 line masks bit 20, the 286's
// address bus has 24 lines.
uint32_t Core::physical(uint32_t a) const {
  if (!mem.a20()) a &= ~0x100000u;
  if (model == Model::i80286) a &= 0xFFFFFF;
  return a;
}
uint8_t Core::linear_read8(uint32_t a, bool user) {
  if (sys.cr0 & kPG) a = translate(a, false, user);
  return physical_read8(physical(a));
}
// Beyond the RAM, the top 64 KiB of the address bus show the ROM at F0000h
// (where the 286 and later start from reset); the rest reads FFh.
uint8_t Core::physical_read8(uint32_t a) const {
  if (a < mem.size()) return ram[mem.offset(a)];
  return a >= rom_alias() ? ram[mem.offset(0xF0000 | (a & 0xFFFF))] : 0xFF;
}
void Core::linear_write8(uint32_t a, uint8_t v, bool user) {
  if (sys.cr0 & kPG) a = translate(a, true, user);
  a = physical(a);
  if (a < mem.size()) store8(mem.offset(a), v);
}

// #AC comes after the page faults that the access would meet (CR2 the
// first byte that cannot be reached).
void Core::misaligned(uint32_t a, unsigned n, bool write) {
  if (sys.cr0 & kPG) {
    translate(a, write, true);
    const uint32_t last = a + n - 1;
    if ((last ^ a) & ~0xFFFu) translate(last & ~0xFFFu, write, true);
  }
  throw Fault{kAlignmentCheck, 0};
}

bool Core::read_descriptor(uint16_t selector, RawDescriptor& raw) {
  uint32_t base = sys.gdtr.base, limit = sys.gdtr.limit;
  if (selector & 4) {
    if (is_null(sys.ldtr)) return false;
    base = sys.ldt.base, limit = sys.ldt.limit;
  }
  const uint32_t index = selector & 0xFFF8u;
  if (index + 7 > limit) return false;
  raw.at = base + index;
  for (unsigned i = 0; i < 8; ++i) raw.b[i] = linear_read8(raw.at + i);
  return true;
}

// The processor marks a segment accessed when it loads its descriptor.
void Core::mark_accessed(RawDescriptor& raw) {
  if (raw.b[5] & kAccessed) return;
  raw.b[5] |= kAccessed;
  linear_write8(raw.at + 5, raw.b[5]);
}

// The limit and rights of every access; a null selector's cache is not
// usable. The stack faults with #SS, the rest with #GP.
uint32_t Core::checked(int sreg, uint32_t off, unsigned n, bool write) {
  if (!within(seg[sreg], off, n, write, false)) throw Fault{sreg == SS ? kStackFault : kGeneralProtection, 0};
  return seg[sreg].base + off;
}

// A data segment register (DS, ES, FS, GS) or SS; in virtual-8086 mode any
// of them the real-mode way.
void Core::load_protected(int sreg, uint16_t selector) {
  if (v86()) {
    s[sreg] = selector;
    seg[sreg] = v86_descriptor(selector);
    if (sreg == CS) code_sync();
    return;
  }
  if (sreg == CS) return far_jump(selector, eip);  // only native code sets CS by itself
  const int rpl = selector & 3, cpl = this->cpl();
  if (is_null(selector)) {
    if (sreg == SS) throw Fault{kGeneralProtection, 0};
    s[sreg] = selector;
    seg[sreg].rights = 0;
    return;
  }
  RawDescriptor raw;
  if (!read_descriptor(selector, raw)) fail(kGeneralProtection, selector);
  Descriptor d = decode_descriptor(raw);
  const uint8_t r = d.rights;
  if (sreg == SS) {
    if (rpl != cpl || (r & (kCodeOrData | kCode | kWritable)) != (kCodeOrData | kWritable) || d.dpl() != cpl)
      fail(kGeneralProtection, selector);
    if (!(r & kPresent)) fail(kStackFault, selector);
  } else {
    if (!(r & kCodeOrData) || (r & (kCode | kReadable)) == kCode) fail(kGeneralProtection, selector);
    const bool conforming = (r & (kCode | kConforming)) == (kCode | kConforming);
    if (!conforming && (rpl > d.dpl() || cpl > d.dpl())) fail(kGeneralProtection, selector);
    if (!(r & kPresent)) fail(kNotPresent, selector);
  }
  mark_accessed(raw);
  d.rights |= kAccessed;
  s[sreg] = selector;
  seg[sreg] = d;
}

// The code segment a far transfer lands in, checked for JMP and CALL (at
// the caller's privilege, or at `rpl` for a return) and loaded into CS at
// privilege `cpl`.
Descriptor Core::code_target(uint16_t selector, bool returning) {
  if (is_null(selector)) throw Fault{kGeneralProtection, 0};
  RawDescriptor raw;
  if (!read_descriptor(selector, raw)) fail(kGeneralProtection, selector);
  Descriptor d = decode_descriptor(raw);
  const int rpl = selector & 3, cpl = this->cpl();
  if ((d.rights & (kCodeOrData | kCode)) != (kCodeOrData | kCode)) fail(kGeneralProtection, selector);
  const bool conforming = d.rights & kConforming;
  if (returning) {
    if (rpl < cpl || (conforming ? d.dpl() > rpl : d.dpl() != rpl)) fail(kGeneralProtection, selector);
  } else {
    if (conforming ? d.dpl() > cpl : rpl > cpl || d.dpl() != cpl) fail(kGeneralProtection, selector);
  }
  if (!(d.rights & kPresent)) fail(kNotPresent, selector);
  mark_accessed(raw);
  d.rights |= kAccessed;
  return d;
}

void Core::enter_code(uint16_t selector, const Descriptor& d, int cpl, uint32_t offset) {
  if (offset > d.limit) throw Fault{kGeneralProtection, 0};
  s[CS] = uint16_t((selector & 0xFFFC) | cpl);
  seg[CS] = d;
  sys.cpl = uint8_t(cpl);
  eip = offset;
  code_sync();
}

// Virtual-8086 mode's far transfers: real mode's, the stack checked as in
// protected mode.
void Core::far_jump(uint16_t selector, uint32_t offset) {
  if (v86()) {
    if (offset > 0xFFFF) throw Fault{kGeneralProtection, 0};
    load_segment(CS, selector);
    eip = offset;
    return;
  }
  RawDescriptor raw;
  if (!is_null(selector) && read_descriptor(selector, raw) && !(raw.b[5] & kCodeOrData))
    return system_transfer(selector, raw, false);
  const Descriptor d = code_target(selector, false);
  enter_code(selector, d, cpl(), offset);
}

void Core::far_call(uint16_t selector, uint32_t offset) {
  RawDescriptor raw;
  if (!v86() && !is_null(selector) && read_descriptor(selector, raw) && !(raw.b[5] & kCodeOrData))
    return system_transfer(selector, raw, true);
  const Descriptor d = v86() ? Descriptor{} : code_target(selector, false);
  StackFrame frame(*this);
  frame.push(s[CS], opsize32);
  frame.push(eip, opsize32);
  if (v86()) far_jump(selector, offset);
  else enter_code(selector, d, cpl(), offset);
  frame.commit();
}

// A call gate (to an inner ring with a stack from the TSS and the gate's
// parameter words copied), or a task's TSS or task gate (tasks.cpp).
void Core::system_transfer(uint16_t selector, const RawDescriptor& gate, bool call) {
  const uint8_t type = gate.b[5] & 0x1F, gate_dpl = (gate.b[5] >> 5) & 3;
  const int cpl = this->cpl();
  if (type == 0x01 || type == 0x09 || type == 0x05) {  // an available TSS, a task gate
    if (gate_dpl < cpl || gate_dpl < (selector & 3)) fail(kGeneralProtection, selector);
    if (!(gate.b[5] & kPresent)) fail(kNotPresent, selector);
    const TaskVia via = call ? TaskVia::Call : TaskVia::Jump;
    return type == 0x05 ? task_gate(gate, via) : switch_task(selector, gate, via);
  }
  if ((type != 0x04 && type != 0x0C) || gate_dpl < cpl || gate_dpl < (selector & 3))
    fail(kGeneralProtection, selector);
  if (!(gate.b[5] & kPresent)) fail(kNotPresent, selector);
  const bool wide = type == 0x0C;
  const uint16_t target = uint16_t(gate.b[2] | gate.b[3] << 8);
  const uint32_t offset = uint32_t(gate.b[0] | gate.b[1] << 8) | (wide ? uint32_t(gate.b[6] | gate.b[7] << 8) << 16 : 0);
  // The target may be at a more privileged level: checked as a conforming
  // segment would be (DPL <= CPL), with the target's RPL ignored.
  if (is_null(target)) throw Fault{kGeneralProtection, 0};
  RawDescriptor raw;
  if (!read_descriptor(target, raw)) fail(kGeneralProtection, target);
  Descriptor d = decode_descriptor(raw);
  if ((d.rights & (kCodeOrData | kCode)) != (kCodeOrData | kCode) || d.dpl() > cpl) fail(kGeneralProtection, target);
  if (!call && !(d.rights & kConforming) && d.dpl() != cpl) fail(kGeneralProtection, target);
  if (!(d.rights & kPresent)) fail(kNotPresent, target);
  mark_accessed(raw);
  d.rights |= kAccessed;
  if (!call || (d.rights & kConforming) || d.dpl() == cpl) {
    StackFrame frame(*this);
    if (call) {
      frame.push(s[CS], wide);
      frame.push(eip, wide);
    }
    enter_code(target, d, cpl, offset);
    frame.commit();
    return;
  }
  // To an inner ring: its stack from the TSS, the old SS:SP and the gate's
  // parameters on it, then the return address.
  const int level = d.dpl();
  StackFrame inner = inner_stack(level, false);
  const unsigned count = gate.b[4] & 0x1F, size = wide ? 4 : 2;
  inner.push(s[SS], wide);
  inner.push(r[SP].e, wide);
  for (unsigned i = count; i-- > 0;) {
    const uint32_t from = checked(SS, stack_at(int32_t(i * size)), size, false);
    const bool user = cpl == 3;
    inner.push(wide ? uint32_t(linear_read16(from, user) | linear_read16(from + 2, user) << 16) : linear_read16(from, user),
               wide);
  }
  inner.push(s[CS], wide);
  inner.push(eip, wide);
  if (offset > d.limit) throw Fault{kGeneralProtection, 0};
  enter_code(target, d, level, offset);
  inner.commit();
}

// RETF: to the same ring, or out to the ring of the popped CS with its
// stack; words or dwords by the operand size.
void Core::far_return(uint16_t release) {
  StackFrame frame(*this);
  const uint32_t offset = frame.pop(opsize32);
  const uint16_t selector = uint16_t(frame.pop(opsize32));
  frame.move(release);
  if (v86()) {
    far_jump(selector, offset);
    return frame.commit();
  }
  const Descriptor d = code_target(selector, true);
  const int rpl = selector & 3;
  if (rpl == cpl()) {
    enter_code(selector, d, rpl, offset);
    return frame.commit();
  }
  const uint32_t sp = frame.pop(opsize32);
  const uint16_t ss = uint16_t(frame.pop(opsize32));
  return_outward(selector, d, offset, ss, sp + release);
}

// The stack of the outer ring a return goes to, checked before anything is
// loaded; then CS, SS:SP, and the data segment registers that the outer ring
// may not use become null.
void Core::return_outward(uint16_t cs, const Descriptor& code, uint32_t offset, uint16_t ss, uint32_t sp) {
  const int rpl = cs & 3;
  if (is_null(ss)) throw Fault{kGeneralProtection, 0};
  RawDescriptor raw;
  if (!read_descriptor(ss, raw)) fail(kGeneralProtection, ss);
  Descriptor stack = decode_descriptor(raw);
  if ((ss & 3) != rpl || (stack.rights & (kCodeOrData | kCode | kWritable)) != (kCodeOrData | kWritable) ||
      stack.dpl() != rpl)
    fail(kGeneralProtection, ss);
  if (!(stack.rights & kPresent)) fail(kStackFault, ss);
  if (offset > code.limit) throw Fault{kGeneralProtection, 0};
  mark_accessed(raw);
  stack.rights |= kAccessed;
  enter_code(cs, code, rpl, offset);
  s[SS] = ss;
  seg[SS] = stack;
  set_stack(sp);
  for (int i : {ES, DS, FS, GS}) {
    const Descriptor& d = seg[i];
    const bool conforming_code = (d.rights & (kCode | kConforming)) == (kCode | kConforming);
    if (!conforming_code && d.dpl() < rpl) {
      s[i] = 0;
      seg[i].rights = 0;
    }
  }
}

// The stack of ring `level` from the current TSS: a fault there is #TS with
// the selector, EXT set for an event from outside.
StackFrame Core::inner_stack(int level, bool ext) {
  const bool wide_tss = (sys.tss.rights & 0x0F) == 0x09 || (sys.tss.rights & 0x0F) == 0x0B;
  const uint32_t at = wide_tss ? 4 + level * 8 : 2 + level * 4;
  const uint32_t size = wide_tss ? 6 : 4;
  const int ext_bit = ext ? 1 : 0;
  if (at + size - 1 > sys.tss.limit) throw Fault{kInvalidTss, int32_t((sys.tr & 0xFFFC) | ext_bit)};
  const uint32_t base = sys.tss.base + at;
  const uint32_t sp = linear_read16(base) | (wide_tss ? uint32_t(linear_read16(base + 2)) << 16 : 0);
  const uint16_t ss = linear_read16(base + (wide_tss ? 4 : 2));
  const auto bad = [&](uint8_t vector, uint16_t sel) { throw Fault{vector, int32_t((sel & 0xFFFC) | ext_bit)}; };
  if (is_null(ss)) bad(kInvalidTss, ss);
  RawDescriptor raw;
  if (!read_descriptor(ss, raw)) bad(kInvalidTss, ss);
  Descriptor d = decode_descriptor(raw);
  if ((ss & 3) != level || d.dpl() != level || (d.rights & (kCodeOrData | kCode | kWritable)) != (kCodeOrData | kWritable))
    bad(kInvalidTss, ss);
  if (!(d.rights & kPresent)) bad(kStackFault, ss);
  mark_accessed(raw);
  d.rights |= kAccessed;
  return StackFrame(*this, ss, d, sp, int((ss & 0xFFFC) | ext_bit));
}

// ARPL: the RPL of the destination selector raised to the source's.
void Core::arpl() {
  decode(fetch8());
  selectors_only(*this);
  const uint16_t dest = rm16(), src = r[reg()].x;
  const bool raise = (dest & 3) < (src & 3);
  if (raise) set_rm16(uint16_t((dest & ~3) | (src & 3)));
  f.set(uint16_t((f.get() & ~ZF) | (raise ? ZF : 0)));
}

}  // namespace machine
