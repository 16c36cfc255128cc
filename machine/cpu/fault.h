// A processor exception found inside an instruction: the access, check or
// handler that finds it throws a Fault, and the instruction's schedule
// (Core::step) catches it, puts back what the instruction had changed and
// raises the exception as the processor does (interrupts.cpp).
#pragma once
#include <cstdint>

namespace machine {

enum Vector : uint8_t {
  kDivideError = 0,
  kBoundRange = 5,
  kInvalidOpcode = 6,
  kDeviceNotAvailable = 7,  // #NM: an ESC with CR0.EM or TS, a WAIT with MP and TS
  kDoubleFault = 8,
  kInvalidTss = 10,
  kNotPresent = 11,
  kStackFault = 12,
  kGeneralProtection = 13,  // in real mode: a word at offset FFFFh, an instruction too long
  kPageFault = 14,
  kCoprocessorError = 16,  // #MF: a pending unmasked x87 exception with CR0.NE
  kAlignmentCheck = 17,    // #AC (486): a misaligned access at CPL 3 with CR0.AM and EFLAGS.AC
};

struct Fault {
  uint8_t vector;
  int32_t error = -1;  // the error code pushed with it; -1: none (always so in real mode)
  // Protected mode's selector error code: the index and table bit, EXT clear.
  static Fault selector(uint8_t vector, uint16_t sel) { return {vector, sel & 0xFFFC}; }
};

}  // namespace machine
