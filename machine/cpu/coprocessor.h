// The hook of a numeric coprocessor (the x87 in x87/): the CPU hands it the
// escape opcodes D8h-DFh, with the ModR/M byte decoded (Core::reg(),
// is_reg(), the memory operand at ea_seg:ea_off32, reached through the
// CPU's accessors, which raise its faults), and WAIT (9Bh), from the exact
// path and the decoded one (ops/x87.cpp). Without one, an escape reads its operand's
// first word and does nothing else, and WAIT goes on, as on a PC without
// a coprocessor.
#pragma once
#include <cstdint>

namespace machine {

struct Core;

class Coprocessor {
 public:
  virtual ~Coprocessor() = default;
  // `op` is D8h-DFh; the ModR/M byte and any displacement have been fetched.
  virtual void escape(Core& c, uint8_t op) = 0;
  // WAIT: raises a pending unmasked exception, if any.
  virtual void wait(Core& c) = 0;
};

}  // namespace machine
