// What the protected-mode units share (segments.cpp, interrupts.cpp,
// ops/system.cpp): descriptors as they lie in a table, and a stack that a
// transfer fills before it commits to anything.
#pragma once
#include "machine/cpu/core.h"

namespace machine {

// A descriptor's eight bytes and their linear address.
struct RawDescriptor {
  uint8_t b[8];
  uint32_t at;
  uint8_t type() const { return b[5] & 0x1F; }  // S and type: system descriptors are below 10h
  int dpl() const { return (b[5] >> 5) & 3; }
  bool present() const { return b[5] & kPresent; }
  uint16_t word(int i) const { return uint16_t(b[2 * i] | b[2 * i + 1] << 8); }
};
Descriptor decode_descriptor(const RawDescriptor& raw);

inline bool is_null(uint16_t selector) { return (selector & 0xFFFC) == 0; }
// System descriptor types: the available and busy TSS of the 286 (1, 3) and
// 386 (9, 0Bh), the LDT (2), the gates (4, 5, 0Ch).
constexpr bool is_tss(uint8_t type) { return type == 1 || type == 3 || type == 9 || type == 0x0B; }

// Whether n bytes at `off` lie inside the segment and may be accessed so.
inline bool within(const Descriptor& d, uint32_t off, unsigned n, bool write, bool fetch) {
  const uint8_t r = d.rights;
  bool ok = r & kPresent;
  if (r & kCode) ok &= !write && (fetch || (r & kReadable));
  else ok &= !write || (r & kWritable);
  const uint32_t last = off + n - 1;
  if (last < off) return false;
  if (!(r & kCode) && (r & kExpandDown)) return ok && off > d.limit && last <= (d.flags & kBig ? 0xFFFFFFFFu : 0xFFFFu);
  return ok && last <= d.limit;
}

// A segment register in virtual-8086 mode, loaded the real-mode way: a
// writable 64 KiB segment of ring 3 at selector * 16.
constexpr Descriptor v86_descriptor(uint16_t selector) {
  return {uint32_t(selector) << 4, 0xFFFF, kPresent | 0x60 | kCodeOrData | kWritable | kAccessed, 0};
}

// Only protected mode proper has selectors to check: #UD in real and
// virtual-8086 mode (ARPL, LAR, LSL, VERR, VERW, SLDT, STR, LLDT, LTR).
inline void selectors_only(const Core& c) {
  if (!c.protected_mode() || c.v86()) throw Fault{kInvalidOpcode};
}

// A stack being written or read by a transfer: the current one (faults #SS(0))
// or the one of an inner ring (faults #SS(selector)). A stack whose
// descriptor has the B bit moves all of ESP, any other SP alone. Nothing of
// the CPU changes until commit().
class StackFrame {
 public:
  explicit StackFrame(Core& c) : StackFrame(c, c.s[SS], c.seg[SS], c.r[SP].e, 0) { user_ = c.cpl() == 3; }
  StackFrame(Core& c, uint16_t ss, const Descriptor& d, uint32_t stack_pointer, int error)
      : esp(stack_pointer), c_(c), ss_(ss), d_(d), error_(error), user_(false) {}
  void push(uint32_t v, bool wide) {
    const unsigned n = wide ? 4 : 2;
    move(-int32_t(n));
    const uint32_t a = at(n);
    if (wide) c_.translate_store(a, 4, user_);  // both pages may be written before either is
    c_.linear_write16(a, uint16_t(v), user_);
    if (wide) c_.linear_write16(a + 2, uint16_t(v >> 16), user_);
  }
  void push16(uint16_t v) { push(v, false); }
  uint32_t pop(bool wide) {
    const unsigned n = wide ? 4 : 2;
    const uint32_t a = at(n);
    move(int32_t(n));
    uint32_t v = c_.linear_read16(a, user_);
    if (wide) v |= uint32_t(c_.linear_read16(a + 2, user_)) << 16;
    return v;
  }
  uint16_t pop16() { return uint16_t(pop(false)); }
  // Moves the stack pointer by n bytes (RETF's release too).
  void move(int32_t n) { esp = big() ? esp + n : (esp & 0xFFFF0000u) | uint16_t(esp + n); }
  void commit() {
    c_.s[SS] = ss_;
    c_.seg[SS] = d_;
    c_.r[SP].e = esp;
  }
  uint32_t esp;

 private:
  bool big() const { return d_.flags & kBig; }
  uint32_t at(unsigned n) const {
    const uint32_t sp = big() ? esp : esp & 0xFFFF;
    if (!within(d_, sp, n, true, false)) throw Fault{kStackFault, error_};
    return d_.base + sp;
  }
  Core& c_;
  uint16_t ss_;
  Descriptor d_;
  int error_;
  bool user_;  // ring 3's stack: its pages must be user pages
};

}  // namespace machine
