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
  kStackFault = 12,
  kGeneralProtection = 13,  // in real mode: a word at offset FFFFh, an instruction too long
};

struct Fault {
  uint8_t vector;
  int32_t error = -1;  // the error code pushed with it; -1: none (always so in real mode)
};

}  // namespace machine
