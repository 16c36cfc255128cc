// The coprocessor beside the CPU: the x87 behind the CPU's escape hook, its
// model following the CPU's (8087 with the 8086, 287 with the 286), and the
// line the PC hears an unmasked exception on.
#pragma once
#include <functional>

#include "machine/cpu/coprocessor.h"
#include "machine/cpu/model.h"
#include "machine/cpu/x87/fpu.h"

namespace machine::x87 {

FpuModel model_beside(Model cpu);

class Unit final : public Coprocessor {
 public:
  // `error` is called when an instruction leaves an unmasked exception
  // pending (with true for the 8087, whose error line is the NMI).
  explicit Unit(std::function<void(bool nmi)> error) : error_(std::move(error)) {}

  void escape(Core& c, uint8_t op) override;
  void wait(Core& c) override;

  Fpu& fpu() { return fpu_; }

 private:
  void native_error_check(const Core& c) const;
  Fpu fpu_;
  std::function<void(bool nmi)> error_;
};

}  // namespace machine::x87
