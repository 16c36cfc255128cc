// The numeric coprocessor: the register stack, the control, status and tag
// words and the last instruction and operand pointers, and every ESC
// instruction (D8h-DFh) of the 8087, 287 and 387 (with FCMOVcc and FCOMI on the
// Pentium). The CPU decodes the instruction's ModR/M and address and hands
// them over with a port to the operand's memory.
#pragma once
#include <cstdint>

#include "machine/cpu/x87/float80.h"

namespace machine::x87 {

enum class FpuModel : uint8_t { i8087, i80287, i80387, pentium };

// The memory of one instruction's operand, `at` bytes from its address. The
// CPU's port may throw its fault; the coprocessor reads everything before it
// changes state and writes before it commits, so a faulting instruction can
// be run again.
class OperandMemory {
 public:
  virtual void read(uint32_t at, uint8_t* bytes, unsigned n) = 0;
  virtual void write(uint32_t at, const uint8_t* bytes, unsigned n) = 0;

 protected:
  ~OperandMemory() = default;
};

// One ESC instruction as the CPU decoded it.
struct Esc {
  uint8_t opcode = 0xD8;  // D8h-DFh
  uint8_t modrm = 0;
  bool op32 = false;           // 32-bit operand size: the environment's layout
  bool protected_mode = false;  // (the 287 goes by FSETPM instead)
  OperandMemory* mem = nullptr;  // the operand, when ModR/M names memory
  // Where the instruction and its operand are, for the environment.
  uint16_t cs = 0, ds = 0;
  uint32_t ip = 0, ea = 0;
  // The CPU's flags: FCMOVcc reads them, FCOMI and FUCOMI set ZF, PF and CF.
  uint32_t eflags = 0;
  // What the instruction gives back to the CPU.
  bool ax_written = false;  // FNSTSW AX
  uint16_t ax = 0;
  bool eflags_written = false;
};

// Little-endian fields of memory operands.
inline uint64_t little(const uint8_t* b, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = n; i-- > 0;) v = v << 8 | b[i];
  return v;
}
inline void put_little(uint8_t* b, uint64_t v, unsigned n) {
  for (unsigned i = 0; i < n; ++i, v >>= 8) b[i] = uint8_t(v);
}

// Which instructions wait for a pending unmasked exception (all but the
// FN... control forms).
bool waits(uint8_t opcode, uint8_t modrm);

class Fpu {
 public:
  explicit Fpu(FpuModel model = FpuModel::i80387) : model_(model) { init(); }

  FpuModel model() const { return model_; }
  void set_model(FpuModel m) { model_ = m; }

  // FNINIT.
  void init();
  // Runs one instruction; true when it left an unmasked exception pending
  // that the PC is to signal (ES set, and on the 8087 interrupts enabled).
  bool execute(Esc& e);
  // ES: an unmasked exception is pending.
  bool error_pending() const { return sw_ & kEs; }

  uint16_t control_word() const { return cw_; }
  uint16_t status_word() const { return uint16_t(sw_ | top_ << 11); }
  uint16_t tag_word() const;
  // ST(i) and whether it is empty.
  Float80 st(int i) const { return regs_[phys(i)]; }
  bool empty(int i) const { return empty_ >> phys(i) & 1; }

  static constexpr uint16_t kEs = 0x80, kC0 = 0x100, kC1 = 0x200, kC2 = 0x400, kC3 = 0x4000,
                            kBusy = 0x8000;

 private:
  // fpu.cpp
  void memory_form(Esc& e);
  void register_form(Esc& e);
  // arith.cpp: the four operations (and the FCOM rows of their opcodes),
  // FCHS, FABS, the constants, FSQRT, FRNDINT, FSCALE, FXTRACT.
  Float80 memory_operand(Esc& e, uint16_t& load_flags);
  void arith_memory(Esc& e);
  void arith_register(Esc& e);
  void arith(int op, Float80 a, Float80 b, int dest, bool pop, uint16_t b_flags = 0);
  void unary(uint8_t modrm);
  void extract();
  // load_store.cpp: loads and stores in every format, FXCH, FFREE, FCMOVcc.
  void load_store(Esc& e);
  void stack_op(Esc& e);
  void conditional_move(Esc& e);
  void push(Float80 v);
  void push_loaded(Float80 v, uint16_t load_flags);
  // compare.cpp: FCOM, FUCOM, FICOM, FTST, FXAM, FCOMI, FUCOMI.
  void compare_op(Esc& e);
  int order(Float80 a, Float80 b, bool quiet, uint16_t b_flags = 0);  // -1, 0, 1, or -2 unordered
  void compare(Float80 a, Float80 b, bool quiet, int pops, uint16_t b_flags = 0);
  void compare_registers(int i, bool quiet, int pops);
  void compare_result(int order, int pops);
  void examine();
  // transcendental.cpp: D9 F0-F3, F5, F8, F9, FB, FE, FF.
  void transcendental(uint8_t modrm);
  void partial_remainder(bool ieee);
  // control.cpp
  void control(Esc& e);
  bool protected_layout(const Esc& e) const;
  uint16_t loaded_control_word(uint16_t v) const;
  void store_environment(const Esc& e, uint8_t* bytes) const;
  void load_environment(const Esc& e, const uint8_t* bytes);

  // The stack.
  int phys(int i) const { return (top_ + i) & 7; }
  void set(int i, Float80 v) {
    regs_[phys(i)] = v;
    empty_ &= uint8_t(~(1 << phys(i)));
  }
  void pop() {
    empty_ |= uint8_t(1 << top_);
    top_ = (top_ + 1) & 7;
  }
  // Stack overflow (push onto a full register) or underflow (an empty operand).
  void stack_fault(bool overflow) {
    flags_ |= kInvalid | kStackFault;
    set_cc(kC1, overflow);
  }
  bool masked(uint16_t flag) const { return cw_ & flag; }
  // The rounding and precision of the control word, for results in ST.
  Env env(bool use_precision = true) const {
    static constexpr uint8_t kPrecision[4] = {24, 64, 53, 64};  // PC 1 (reserved) as 64
    Env en;
    en.precision = use_precision ? kPrecision[cw_ >> 8 & 3] : 64;
    en.rounding = Rounding(cw_ >> 10 & 3);
    en.overflow_masked = masked(kOverflow);
    en.underflow_masked = masked(kUnderflow);
    return en;
  }
  // Collects an operation's flags; C1 from the rounding.
  void note(const Env& env) {
    flags_ |= env.flags;
    set_cc(kC1, env.rounded_up);
  }
  // Folds an operation's flags in; false where its result is not stored. An
  // invalid operation or a divide by zero outranks a denormal operand; an
  // unmasked denormal stops the operation before it raises anything else.
  bool finish(const Env& en) {
    if (en.flags & (kInvalid | kZeroDiv)) flags_ &= uint16_t(~kDenormal);
    if (flags_ & ~cw_ & kDenormal) return false;
    note(en);
    return !aborts();
  }
  // A push that does not look at ST(7) (the masked response of some faults).
  void push_over(Float80 v) {
    top_ = (top_ - 1) & 7;
    set(0, v);
  }
  // Flags that stop the result from being stored.
  bool aborts() const { return flags_ & ~cw_ & (kInvalid | kDenormal | kZeroDiv); }
  void set_cc(uint16_t bit, bool on) { sw_ = uint16_t(on ? sw_ | bit : sw_ & ~bit); }
  // Screens operands: NaN and unsupported operands give their result in
  // `out` (true); a denormal raises DE.
  // `b_flags`: what loading b from memory raised (an SNaN, a denormal).
  bool special_operands(Float80 a, Float80 b, Float80& out, uint16_t b_flags = 0);
  bool special_operand(Float80 a, Float80& out);

  FpuModel model_;
  Float80 regs_[8];
  uint8_t top_ = 0;
  uint8_t empty_ = 0xFF;  // a bit per physical register
  uint16_t cw_ = 0x037F;
  uint16_t sw_ = 0;  // TOP kept apart
  uint16_t flags_ = 0;  // raised by the instruction running
  bool pm_287_ = false;  // FSETPM
  // The last non-control instruction and its operand.
  uint16_t fop_ = 0, fcs_ = 0, fds_ = 0;
  uint32_t fip_ = 0, fdp_ = 0;
};

}  // namespace machine::x87
