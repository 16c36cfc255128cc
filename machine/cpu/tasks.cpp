// Task switches: a far JMP or CALL to a TSS or through a task gate, an
// interrupt through a task gate, and IRET with NT set back to the task that
// called. The outgoing task's registers go into its TSS, the incoming one's
// come out of its TSS (the 286's of 44 bytes, the 386's of 104), the busy
// bits, NT and the back link keep the chain of calls; CR0.TS is set. A fault
// met while loading the new task's segments is raised in the new task.
#include "machine/cpu/segments_internal.h"

namespace machine {

namespace {

bool busy(uint8_t type) { return type == 3 || type == 0x0B; }

// Where a TSS keeps each register: the 386's in dwords, the 286's in words.
struct TssLayout {
  bool wide;
  uint32_t ip() const { return wide ? 0x20 : 0x0E; }
  uint32_t flags() const { return wide ? 0x24 : 0x10; }
  uint32_t reg(int i) const { return wide ? 0x28 + 4 * i : 0x12 + 2 * i; }
  uint32_t sreg(int i) const { return wide ? 0x48 + 4 * i : 0x22 + 2 * i; }  // ES CS SS DS (FS GS)
  int sregs() const { return wide ? 6 : 4; }
  uint32_t ldt() const { return wide ? 0x60 : 0x2A; }
  uint32_t min_limit() const { return wide ? 0x67 : 0x2B; }
};

}  // namespace

void Core::set_busy(uint16_t selector, bool on) {
  RawDescriptor raw;
  if (!read_descriptor(selector, raw)) return;
  raw.b[5] = uint8_t(on ? raw.b[5] | 2 : raw.b[5] & ~2);
  linear_write8(raw.at + 5, raw.b[5]);
}

void Core::task_gate(const RawDescriptor& gate, TaskVia via) {
  const uint16_t tss = gate.word(1);
  RawDescriptor raw;
  if ((tss & 4) || is_null(tss) || !read_descriptor(tss, raw)) throw Fault::selector(kGeneralProtection, tss);
  switch_task(tss, raw, via);
}

void Core::switch_task(uint16_t selector, const RawDescriptor& raw, TaskVia via) {
  const uint8_t type = raw.type();
  if (!is_tss(type) || busy(type) != (via == TaskVia::Iret))
    throw Fault::selector(via == TaskVia::Iret ? kInvalidTss : kGeneralProtection, selector);
  if (!raw.present()) throw Fault::selector(kNotPresent, selector);
  Descriptor next = decode_descriptor(raw);
  const TssLayout in{bool(type & 8)};
  if (next.limit < in.min_limit()) throw Fault::selector(kInvalidTss, selector);

  // The outgoing task, as it goes on when it is resumed.
  const TssLayout out{bool(sys.tss.rights & 8)};
  const uint32_t old = sys.tss.base;
  const auto put = [&](uint32_t at, uint32_t v) {
    linear_write16(old + at, uint16_t(v));
    if (out.wide) linear_write16(old + at + 2, uint16_t(v >> 16));
  };
  uint32_t flags = uint32_t(eflags_high) << 16 | f.get();
  if (via == TaskVia::Iret) flags &= ~uint32_t(kNestedTask);
  put(out.ip(), eip);
  put(out.flags(), flags);
  for (int i = 0; i < 8; ++i) put(out.reg(i), out.wide ? r[i].e : r[i].x);
  for (int i = 0; i < out.sregs(); ++i) put(out.sreg(i), s[i]);
  if (via == TaskVia::Jump || via == TaskVia::Iret) set_busy(sys.tr, false);

  // The incoming task.
  const bool nested = via == TaskVia::Call || via == TaskVia::Int;
  if (nested) linear_write16(next.base, sys.tr);  // the back link
  if (via != TaskVia::Iret) set_busy(selector, true);
  next.rights |= 2;
  sys.cr0 |= kTS;
  sys.tr = selector, sys.tss = next;
  const auto get = [&](uint32_t at) {
    return in.wide ? uint32_t(linear_read16(next.base + at) | linear_read16(next.base + at + 2) << 16)
                   : uint32_t(linear_read16(next.base + at));
  };
  eip = get(in.ip());
  const uint32_t eflags = get(in.flags());
  f.set(uint16_t((eflags & 0x7FD5) | (nested ? kNestedTask : 0) | fixed_flags()));
  load_eflags_high(in.wide ? eflags : 0, kVmHigh);  // a 286 task runs no 8086 code
  for (int i = 0; i < 8; ++i) {
    if (in.wide) r[i].e = get(in.reg(i));
    else r[i].x = uint16_t(get(in.reg(i)));
  }
  if (in.wide && (sys.cr0 & kPG)) {
    sys.cr3 = get(0x1C);
    tlb.flush();
  }
  uint16_t selectors[6] = {};
  for (int i = 0; i < in.sregs(); ++i) s[i] = selectors[i] = uint16_t(get(in.sreg(i)));
  const uint16_t ldt = uint16_t(get(in.ldt()));
  sys.ldtr = ldt;
  sys.ldt.rights = 0;
  for (int i = 0; i < in.sregs(); ++i) seg[i].rights = 0;
  sys.cpl = uint8_t(v86() ? 3 : selectors[CS] & 3);
  ip_start = eip;
  sp_start = r[SP].e;
  code_sync();
  load_task_segments(selectors, in.sregs(), ldt);
}

// The new task's LDT and segment registers, checked as the new task's own
// loads would be (a task in virtual-8086 mode loads them the real-mode
// way); a selector refused is #TS with it.
void Core::load_task_segments(const uint16_t* selectors, int count, uint16_t ldt) {
  const auto invalid = [](uint16_t sel) { throw Fault::selector(kInvalidTss, sel); };
  if (!is_null(ldt)) {
    RawDescriptor raw;
    if ((ldt & 4) || !read_descriptor(ldt, raw) || raw.type() != 2) invalid(ldt);
    if (!raw.present()) invalid(ldt);
    sys.ldt = decode_descriptor(raw);
  }
  if (v86()) {
    for (int i = 0; i < count; ++i) load_segment(i, selectors[i]);
    return;
  }
  const uint16_t cs = selectors[CS];
  RawDescriptor raw;
  if (is_null(cs) || !read_descriptor(cs, raw)) invalid(cs);
  Descriptor code = decode_descriptor(raw);
  const bool conforming = code.rights & kConforming;
  if ((code.rights & (kCodeOrData | kCode)) != (kCodeOrData | kCode) ||
      (conforming ? code.dpl() > (cs & 3) : code.dpl() != (cs & 3)))
    invalid(cs);
  if (!(code.rights & kPresent)) throw Fault::selector(kNotPresent, cs);
  mark_accessed(raw);
  code.rights |= kAccessed;
  seg[CS] = code;
  code_sync();
  for (int i : {SS, DS, ES, FS, GS}) {
    if (i >= count) continue;
    try {
      load_protected(i, selectors[i]);
    } catch (const Fault& fault) {
      if (fault.vector == kGeneralProtection) invalid(selectors[i]);
      throw;
    }
  }
  if (eip > seg[CS].limit) throw Fault{kGeneralProtection, 0};
}

// IRET with NT set: back to the task whose TSS selector is this one's back link.
void Core::task_return() {
  const uint16_t back = linear_read16(sys.tss.base);
  RawDescriptor raw;
  if ((back & 4) || is_null(back) || !read_descriptor(back, raw)) throw Fault::selector(kInvalidTss, back);
  switch_task(back, raw, TaskVia::Iret);
}

}  // namespace machine
