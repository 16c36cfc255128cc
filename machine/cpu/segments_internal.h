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

// A stack being written or read by a transfer: the current one (faults #SS(0))
// or the one of an inner ring (faults #SS(selector)), by ESP when its B bit
// is set and by SP otherwise. Nothing of the CPU changes until commit().
class StackFrame {
 public:
  explicit StackFrame(Core& c) : sp(c.r[SP].e), c_(c), ss_(c.s[SS]), d_(c.seg[SS]), error_(0), user_(c.cpl() == 3) {
    sp = wrap(sp);
  }
  StackFrame(Core& c, uint16_t ss, const Descriptor& d, uint32_t stack_pointer, int error)
      : sp(stack_pointer), c_(c), ss_(ss), d_(d), error_(error), user_(false) {
    sp = wrap(sp);
  }
  void push16(uint16_t v) {
    sp = wrap(sp - 2);
    c_.linear_write16(at(2), v, user_);
  }
  void push(uint32_t v, bool wide) {
    if (!wide) return push16(uint16_t(v));
    sp = wrap(sp - 4);
    const uint32_t a = at(4);
    c_.linear_write16(a, uint16_t(v), user_);
    c_.linear_write16(a + 2, uint16_t(v >> 16), user_);
  }
  uint16_t pop16() {
    const uint16_t v = c_.linear_read16(at(2), user_);
    sp = wrap(sp + 2);
    return v;
  }
  uint32_t pop(bool wide) {
    if (!wide) return pop16();
    const uint32_t a = at(4);
    sp = wrap(sp + 4);
    return uint32_t(c_.linear_read16(a, user_) | c_.linear_read16(a + 2, user_) << 16);
  }
  void skip(uint32_t n) { sp = wrap(sp + n); }
  void commit() {
    c_.s[SS] = ss_;
    c_.seg[SS] = d_;
    c_.set_stack(sp);
  }
  uint32_t sp;

 private:
  uint32_t wrap(uint32_t v) const { return d_.flags & kBig ? v : uint16_t(v); }
  uint32_t at(unsigned n) const {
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
