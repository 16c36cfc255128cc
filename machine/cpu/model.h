// The processor models and what sets them apart. Code that differs by model
// asks a trait of `traits(M)` (a constant, so that the model costs nothing at
// run time) rather than naming a model: a newer model then inherits the
// behaviour of the one it extends.
#pragma once
#include <cstdint>

namespace machine {

enum class Model { i8086, i80286, i80386, i80486, pentium };
constexpr Model kModels[] = {Model::i8086, Model::i80286, Model::i80386, Model::i80486, Model::pentium};

struct Traits {
  // A word at offset FFFFh of a segment: the 8086 wraps to offset 0, later
  // models raise #GP (INT 13) in real mode, as they do for any limit.
  bool segment_limits;
  // The 80186 additions: PUSHA/POPA, BOUND, PUSH and IMUL with an immediate,
  // INS/OUTS, shifts by an immediate, ENTER/LEAVE, and the 0Fh map. The 8086
  // reads 60h-6Fh as Jcc, C0h-C1h and C8h-C9h as RET forms, 0Fh as POP CS.
  bool ops186;
  // Shift and rotate counts are taken modulo 32 (the 8086 takes all of CL).
  bool masks_shift_count;
  // The 8086's microcode: PUSH SP stores the decremented SP, FFh /7 is PUSH,
  // IMUL and IDIV negate under a REP prefix, D6h is SALC, F1h a prefix, DAA,
  // DAS, AAA, AAS and AAM keep the 8086's adjustments and flags, SHL /6 sets
  // all bits, and IDIV takes the most negative quotient as an error.
  bool i8086_microcode;
  // Exceptions point at the instruction that raised them (the 8086's divide
  // error returns behind it).
  bool faults_restart;
  // The longest instruction, prefixes included; 0: no limit.
  unsigned max_length;
  // FLAGS bits that read as 1 whatever is written (bits 12-15 on the 8086,
  // bit 1 always).
  uint16_t fixed_flags;
  // FLAGS bits that POPF and SAHF can change in real mode: the 386 keeps
  // IOPL and NT (bits 12-14), which the 286 holds at 0 in real mode.
  uint16_t writable_flags;
  // The 386 additions: EAX..EDI, FS and GS, the operand- and address-size
  // prefixes 66h and 67h, 32-bit addressing, the 386's 0Fh map.
  bool ops386;
  // LOCK before an instruction that cannot be locked (a register operand)
  // raises #UD.
  bool lock_checks;
  // EFLAGS bits above FLAGS that POPFD can change: AC (bit 18) from the 486,
  // ID (bit 21) on the Pentium; held as bits of `eflags_high`.
  uint16_t writable_eflags_high;
  // The 486 additions: BSWAP, XADD, CMPXCHG, INVD, WBINVD, INVLPG.
  bool ops486;
  // The Pentium additions: CPUID, RDTSC, RDMSR/WRMSR (the time-stamp counter),
  // CMPXCHG8B, CMOVcc, and CR4 (TSD).
  bool ops586;
};

// EFLAGS.AC and EFLAGS.ID as bits of the high word.
constexpr uint16_t kAcHigh = 1u << (18 - 16), kIdHigh = 1u << (21 - 16);

constexpr Traits traits(Model m) {
  switch (m) {
    case Model::i8086: return {false, false, false, true, false, 0, 0xF002, 0x0FD5, false, false, 0, false, false};
    case Model::i80286: return {true, true, true, false, true, 10, 0x0002, 0x0FD5, false, false, 0, false, false};
    case Model::i80386: return {true, true, true, false, true, 15, 0x0002, 0x7FD5, true, true, 0, false, false};
    case Model::i80486: return {true, true, true, false, true, 15, 0x0002, 0x7FD5, true, true, kAcHigh, true, false};
    case Model::pentium: break;
  }
  return {true, true, true, false, true, 15, 0x0002, 0x7FD5, true, true, kAcHigh | kIdHigh, true, true};
}

constexpr const char* model_name(Model m) {
  switch (m) {
    case Model::i8086: return "8086";
    case Model::i80286: return "286";
    case Model::i80386: return "386";
    case Model::i80486: return "486";
    case Model::pentium: break;
  }
  return "pentium";
}


}  // namespace machine
