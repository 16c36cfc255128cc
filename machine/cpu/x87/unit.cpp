#include "machine/cpu/x87/unit.h"

#include "machine/cpu/core.h"

namespace machine::x87 {

namespace {

constexpr uint8_t kSegmentOverrun = 9;  // an operand past the end of its segment (286)

// The operand's memory through the CPU: its segment, offsets wrapping at 64
// KiB on the 8086; on the 286 an operand that runs past the segment's end
// raises the processor extension segment overrun before any byte moves.
class Operand final : public OperandMemory {
 public:
  explicit Operand(Core& c) : c_(c) {}
  void read(uint32_t at, uint8_t* bytes, unsigned n) override {
    check(at, n);
    for (unsigned i = 0; i < n; ++i) bytes[i] = c_.read8(c_.ea_seg, uint16_t(c_.ea_off + at + i));
  }
  void write(uint32_t at, const uint8_t* bytes, unsigned n) override {
    check(at, n);
    for (unsigned i = 0; i < n; ++i) c_.write8(c_.ea_seg, uint16_t(c_.ea_off + at + i), bytes[i]);
  }

 private:
  void check(uint32_t at, unsigned n) const {
    if (traits(c_.model).segment_limits && c_.ea_off + at + n > 0x10000) throw Fault{kSegmentOverrun};
  }
  Core& c_;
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
  if ((c.sys.cr0 & kNE) && fpu_.error_pending()) throw Fault{kCoprocessorError};
}

void Unit::escape(Core& c, uint8_t op) {
  const FpuModel model = model_beside(c.model);
  if (fpu_.model() != model) fpu_.set_model(model);
  if (waits(op, c.modrm)) native_error_check(c);
  Operand operand(c);
  Esc e;
  e.opcode = op;
  e.modrm = c.modrm;
  e.op32 = c.opsize32;
  e.protected_mode = c.protected_mode();
  e.mem = c.is_reg() ? nullptr : &operand;
  e.cs = c.s[CS];
  e.ip = c.ip_start;
  e.ds = c.s[c.ea_seg];
  e.ea = c.ea_off;
  e.eflags = c.f.get();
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
void Unit::wait(Core& c) { native_error_check(c); }

}  // namespace machine::x87
