// Interrupts and exceptions. Real mode: the frame (FLAGS, CS, IP) on the
// stack and the vector from the table at address 0. Protected mode: a gate
// of the IDT (an interrupt or a trap gate, 16 or 32 bits wide) leads to a
// code segment, at the same privilege or at an inner one on the stack the
// TSS gives it, or a task gate to another task (tasks.cpp); an exception's
// error code goes on top. From virtual-8086 mode the gate must lead to ring
// 0, whose stack also gets the 8086 program's segment registers. A fault while an
// exception is entered makes a double fault, and one while that is entered
// shuts the processor down.
#include "machine/cpu/segments_internal.h"

namespace machine {

namespace {

bool pushes_error(uint8_t vector) { return vector == 8 || (vector >= 10 && vector <= 14) || vector == 17; }
bool contributory(uint8_t vector) { return vector == 0 || (vector >= 10 && vector <= 13); }

// Whether a fault met while entering `first` is a double fault rather than
// an exception of its own (taken after `first` is given up).
bool doubles(uint8_t first, uint8_t second) {
  if (contributory(first)) return contributory(second);
  return first == kPageFault && (contributory(second) || second == kPageFault);
}

}  // namespace

void Core::interrupt(uint8_t n) {
  if (protected_mode()) return deliver_protected(n, -1, Source::Software);
  push_frame(f.get());
  push_frame(s[CS]);
  push_frame(ip);
  f.put(IF | TF, false);
  ip = rd16(0, uint16_t(n * 4));
  load_segment(CS, rd16(0, uint16_t(n * 4 + 2)));
  halted = false;
}

// The trap flag's interrupt and the PC's: no instruction is undone, and a
// fault while entering one is raised as an exception of its own.
void Core::external_interrupt(uint8_t n) {
  ip_start = eip;
  sp_start = r[SP].e;
  if (!protected_mode()) return interrupt(n);
  try {
    deliver_protected(n, -1, Source::External);
  } catch (const Fault& fault) {
    raise(fault);
  }
}

// A fault points at the instruction that raised it, which has changed
// nothing the processor keeps when it faults but the flags it set; SP comes
// back as the instruction found it.
void Core::raise(const Fault& fault) {
  eip = ip_start;
  set_stack(sp_start);
  if (!protected_mode()) return interrupt(fault.vector);
  Fault now = fault;
  for (;;) {
    if (pushes_error(now.vector) && now.error < 0) now.error = 0;
    try {
      return deliver_protected(now.vector, now.error, Source::Exception);
    } catch (const Fault& next) {
      if (now.vector == kDoubleFault) return shutdown();
      now = doubles(now.vector, next.vector) ? Fault{kDoubleFault, 0} : next;
    }
  }
}

// The processor stops until a reset; with interrupts off the run ends here.
void Core::shutdown() {
  halted = true;
  f.put(IF, false);
  slice_end = 0;
}

void Core::deliver_protected(uint8_t n, int32_t error, Source source) {
  const int ext = source == Source::External ? 1 : 0;
  const int32_t gate_error = n * 8 + 2 + ext;
  if (n * 8u + 7 > sys.idtr.limit) throw Fault{kGeneralProtection, gate_error};
  RawDescriptor gate;
  gate.at = sys.idtr.base + n * 8u;
  for (unsigned i = 0; i < 8; ++i) gate.b[i] = linear_read8(gate.at + i);
  const uint8_t type = gate.type();
  if (type != 0x05 && type != 0x06 && type != 0x07 && type != 0x0E && type != 0x0F)
    throw Fault{kGeneralProtection, gate_error};
  if (source == Source::Software && gate.dpl() < cpl()) throw Fault{kGeneralProtection, gate_error};
  if (!gate.present()) throw Fault{kNotPresent, gate_error};
  if (type == 0x05) {  // a task gate: the error code goes on the new task's stack
    task_gate(gate, TaskVia::Int);
    if (error >= 0) {
      StackFrame frame(*this);
      frame.push(uint32_t(error), sys.tss.rights & 8);
      frame.commit();
    }
    halted = false;
    return;
  }
  const bool wide = type & 8, trap = type & 1;
  const uint16_t target = gate.word(1);
  const uint32_t offset = gate.word(0) | (wide ? uint32_t(gate.word(3)) << 16 : 0);

  if ((target & 0xFFFC) == 0) throw Fault{kGeneralProtection, ext};
  RawDescriptor raw;
  if (!read_descriptor(target, raw)) throw Fault{kGeneralProtection, (target & 0xFFFC) | ext};
  Descriptor d = decode_descriptor(raw);
  if ((d.rights & (kCodeOrData | kCode)) != (kCodeOrData | kCode) || d.dpl() > cpl())
    throw Fault{kGeneralProtection, (target & 0xFFFC) | ext};
  if (!(d.rights & kPresent)) throw Fault{kNotPresent, (target & 0xFFFC) | ext};
  const bool from_v86 = v86();
  if (from_v86 && (d.dpl() != 0 || (d.rights & kConforming))) throw Fault{kGeneralProtection, (target & 0xFFFC) | ext};
  if (offset > d.limit) throw Fault{kGeneralProtection, ext};
  mark_accessed(raw);
  d.rights |= kAccessed;

  const bool inward = !(d.rights & kConforming) && d.dpl() < cpl();
  const int level = inward ? d.dpl() : cpl();
  StackFrame frame = inward ? inner_stack(level, ext) : StackFrame(*this);
  if (from_v86)
    for (int i : {GS, FS, DS, ES}) frame.push(s[i], wide);
  if (inward) {
    frame.push(s[SS], wide);
    frame.push(r[SP].e, wide);
  }
  frame.push(uint32_t(eflags_high) << 16 | f.get(), wide);
  frame.push(s[CS], wide);
  frame.push(eip, wide);
  if (error >= 0) frame.push(uint32_t(error), wide);
  eflags_high &= uint16_t(~(kVmHigh | kResumeHigh));
  enter_code(target, d, level, offset);
  frame.commit();
  if (from_v86)
    for (int i : {ES, DS, FS, GS}) {
      s[i] = 0;
      seg[i].rights = 0;
    }
  f.put(TF | kNestedTask, false);
  if (!trap) f.put(IF, false);
  halted = false;
}

// IOPL changes only at CPL 0, IF only at a CPL no higher than IOPL.
uint16_t Core::protected_flags(uint16_t v) const {
  uint16_t writable = 0x7FD5;
  if (cpl() > 0) writable &= uint16_t(~kIoplBits);
  if (cpl() > iopl()) writable &= uint16_t(~IF);
  return uint16_t((v & writable) | (f.get() & ~writable & 0x7FD5) | fixed_flags());
}

// The EFLAGS bits above FLAGS that IRETD and a task switch load: RF, AC and
// ID where the model has them. VM only protected mode's IRETD at CPL 0 and
// a task switch may change.
void Core::load_eflags_high(uint32_t eflags, uint16_t also) {
  const uint16_t loaded = uint16_t(kResumeHigh | traits(model).writable_eflags_high | also);
  eflags_high = uint16_t((eflags_high & ~loaded) | ((eflags >> 16) & loaded));
}

// IRET and IRETD: real mode's IRETD; in virtual-8086 mode (IOPL 3) real
// mode's frame again; in protected mode to the same ring, out to the ring of
// the popped CS, back to the calling task (NT), or at CPL 0 into
// virtual-8086 mode.
void Core::iret(bool wide) {
  if (!protected_mode() || v86()) {
    v86_sensitive();
    StackFrame frame(*this);
    const uint32_t eip = frame.pop(wide);
    const uint16_t cs = uint16_t(frame.pop(wide));
    const uint32_t eflags = frame.pop(wide);
    if (eip > 0xFFFF) throw Fault{kGeneralProtection, 0};
    load_segment(CS, cs);
    this->eip = eip;
    set_flags(uint16_t(eflags));
    if (wide) load_eflags_high(eflags, 0);
    return frame.commit();
  }
  if (f.has(kNestedTask)) return task_return();
  StackFrame frame(*this);
  const uint32_t offset = frame.pop(wide);
  const uint16_t selector = uint16_t(frame.pop(wide));
  const uint32_t eflags = frame.pop(wide);
  if ((eflags >> 16) & kVmHigh && wide && cpl() == 0) return return_to_v86(frame, offset, selector, eflags);
  const uint16_t flags = protected_flags(uint16_t(eflags));
  const Descriptor d = code_target(selector, true);
  if ((selector & 3) == cpl()) {
    enter_code(selector, d, cpl(), offset);
    frame.commit();
  } else {
    const uint32_t sp = frame.pop(wide);
    const uint16_t ss = uint16_t(frame.pop(wide));
    return_outward(selector, d, offset, ss, sp);
  }
  f.set(flags);
  if (wide) load_eflags_high(eflags, 0);
}

// IRETD at CPL 0 with VM in the popped EFLAGS: the 8086 program's stack and
// segment registers come off the stack too, all loaded the real-mode way,
// and it runs at CPL 3.
void Core::return_to_v86(StackFrame& frame, uint32_t eip, uint16_t cs, uint32_t eflags) {
  const uint32_t esp = frame.pop(true);
  uint16_t selectors[6];
  selectors[CS] = cs;
  for (int i : {SS, ES, DS, FS, GS}) selectors[i] = uint16_t(frame.pop(true));
  if (eip > 0xFFFF) throw Fault{kGeneralProtection, 0};
  f.set(protected_flags(uint16_t(eflags)));  // at CPL 0: IOPL and IF as popped
  load_eflags_high(eflags, kVmHigh);
  sys.cpl = 3;
  for (int i : {ES, CS, SS, DS, FS, GS}) load_segment(i, selectors[i]);
  r[SP].e = esp;
  this->eip = eip;
}

}  // namespace machine
