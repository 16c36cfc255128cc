#include "machine/cpu/x87/unit.h"

#include <cstring>

#include "machine/cpu/core.h"

namespace machine::x87 {

namespace {

constexpr uint8_t kSegmentOverrun = 9;  // the 286's: an operand that runs past its segment's end

// The operand's memory through the CPU, its whole extent checked before a
// byte moves, so that a fault leaves memory and the coprocessor as they were.
// The 8086 wraps at 64 KiB. The 286 faults (#GP, #SS) for an operand that
// starts beyond its segment's limit and raises the segment overrun for one
// that runs past it; the 386 and later fault for either. In protected mode a
// store's pages are translated before any of them is written.
class Operand final : public OperandMemory {
 public:
  Operand(Core& c, bool bcd) : c_(c), bcd_(bcd) {}
  void read(uint32_t at, uint8_t* bytes, unsigned n) override {
    const uint32_t off = c_.ea_off32 + at;
    if (c_.protected_mode()) {
      const uint32_t a = linear(off, n, false);
      for (unsigned i = 0; i < n; ++i) bytes[i] = c_.linear_read8(a + i, c_.cpl() == 3);
      return;
    }
    if (const uint8_t* p = real_mode(off, n)) return void(std::memcpy(bytes, p, n));
    for (unsigned i = 0; i < n; ++i) bytes[i] = c_.read8(c_.ea_seg, uint16_t(off + i));
  }
  void write(uint32_t at, const uint8_t* bytes, unsigned n) override {
    const uint32_t off = c_.ea_off32 + at;
    if (c_.protected_mode()) {
      const uint32_t a = linear(off, n, true);
      const bool user = c_.cpl() == 3;
      if (c_.sys.cr0 & kPG) {  // every page, in the order the bytes go
        const uint32_t first = a & ~0xFFFu, pages = ((a + n - 1 - first) >> 12) + 1;
        for (uint32_t i = 0; i < pages; ++i) c_.translate(i ? first + (i << 12) : a, true, user);
      }
      for (unsigned i = 0; i < n; ++i) c_.linear_write8(a + i, bytes[i], user);
      return;
    }
    if (uint8_t* p = real_mode(off, n)) {
      std::memcpy(p, bytes, n);
      const uint32_t a = uint32_t(p - c_.ram);
      for (unsigned i = 0; i < n; ++i)
        if (c_.marked(a + i)) return c_.wrote_code(a, n);
      return;
    }
    for (unsigned i = 0; i < n; ++i) c_.write8(c_.ea_seg, uint16_t(off + i), bytes[i]);
  }

 private:
  bool overruns() const { return c_.model == Model::i80286; }
  // Real mode: the operand's bytes in RAM when they lie there in one piece
  // (else null, and they wrap byte by byte).
  uint8_t* real_mode(uint32_t off, unsigned n) const {
    if (c_.ea_beyond) c_.beyond_limit();  // a 32-bit offset beyond the limit
    if (traits(c_.model).segment_limits && uint64_t(off) + n - 1 > c_.seg[c_.ea_seg].limit) {
      if (overruns()) throw Fault{kSegmentOverrun};
      c_.beyond_limit();
    }
    return c_.span(c_.ea_seg, uint16_t(off), n);
  }
  uint32_t linear(uint32_t off, unsigned n, bool write) const {
    if (!overruns()) {
      const uint32_t a = c_.checked(c_.ea_seg, off, n, write);
      c_.alignment_check(a, alignment(n), write);
      return a;
    }
    const uint32_t a = c_.checked(c_.ea_seg, off, 1, write);
    try {
      c_.checked(c_.ea_seg, off, n, write);
    } catch (const Fault&) {
      throw Fault{kSegmentOverrun};
    }
    return a;
  }
  // The alignment that #AC asks of an operand of n bytes (486 and later, at
  // CPL 3 with CR0.AM and EFLAGS.AC), as Intel's manuals list it: the size
  // of a number, 8 for an extended one; the environment and state by the
  // operand size. Packed decimals are not on the list.
  unsigned alignment(unsigned n) const {
    if (n == 10) return bcd_ ? 1 : 8;
    if (n == 14 || n == 94) return 2;
    if (n == 28 || n == 108) return 4;
    return n;
  }
  Core& c_;
  bool bcd_;
};

}  // namespace

FpuModel model_beside(Model cpu) {
  switch (cpu) {
    case Model::i8086: return FpuModel::i8087;
    case Model::i80286: return FpuModel::i80287;
    case Model::i80386: case Model::i80486: case Model::pentium: break;
  }
  return FpuModel::i80387;
}

// With CR0.NE (from the 486) a pending exception is #MF at the next waiting
// instruction instead of the PC's IRQ 13.
void Unit::native_error_check(const Core& c) const {
  if (fpu_.error_pending()) throw Fault{kCoprocessorError};
}

void Unit::escape(Core& c, uint8_t op) {
  const FpuModel model = model_beside(c.model);
  if (fpu_.model() != model) fpu_.set_model(model);
  if ((c.sys.cr0 & kNE) && waits(op, c.modrm)) native_error_check(c);
  Operand operand(c, op == 0xDF && (c.reg() == 4 || c.reg() == 6));
  Esc e;
  e.opcode = op;
  e.modrm = c.modrm;
  e.op32 = c.opsize32;
  e.protected_mode = c.protected_mode();
  e.mem = c.is_reg() ? nullptr : &operand;
  e.cs = c.s[CS];
  e.ip = c.ip_start;
  e.ds = c.s[c.ea_seg];
  e.ea = c.ea_off32;
  if ((op == 0xDA || op == 0xDB) && c.modrm >= 0xC0 && c.modrm < 0xE0) e.eflags = c.f.get();  // FCMOVcc
  const bool raised = fpu_.execute(e);
  if (e.ax_written) c.r[AX].x = e.ax;
  if (e.eflags_written) c.set_flags(uint16_t((c.f.get() & ~0x8D5) | (e.eflags & 0x8D5)));
  if (!raised || (c.sys.cr0 & kNE)) return;
  error_(model == FpuModel::i8087);
  // The PC takes the interrupt at the next instruction boundary.
  c.irq_check_at = c.icount;
  c.slice_end = 0;
}

// The PC signals an exception as it arises; WAIT only raises #MF under NE.
void Unit::wait(Core& c) {
  if (c.sys.cr0 & kNE) native_error_check(c);
}

}  // namespace machine::x87
