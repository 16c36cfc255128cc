// A bare PC for CPU test ROMs: RAM, a ROM image ending at FFFFFh (seen
// again at the top of the address bus), the CPU from reset at F000:FFF0
// (Cpu::reset: CS based at that top, EDX and CR0 as reset leaves them),
// and no BIOS, DOS or devices but three ports: a byte written to port 80h
// or 190h is a POST code, one written to port E9h is text for the host. It runs until HLT or an instruction budget.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "machine/cpu/cpu.h"

namespace machine {

class Machine;

class BarePc : BarePorts {
 public:
  static constexpr size_t kRomMax = 0x10000;  // F0000h..FFFFFh
  static constexpr uint16_t kPostPort = 0x80, kPostPortAlt = 0x190, kTextPort = 0xE9;

  struct Output {
    std::function<void(uint8_t)> text;  // a byte written to port E9h
    std::function<void(uint8_t)> post;  // a byte written to port 80h or 190h
  };

  // Throws std::invalid_argument when the ROM is empty or larger than 64 KiB.
  BarePc(std::span<const uint8_t> rom, Model model, Output out);
  ~BarePc() override;

  enum class End {
    HaltedInterruptsOff,  // HLT with IF clear: the ROM's own end
    HaltedInterruptsOn,   // HLT with IF set: nothing on a bare PC can wake it
    Budget,               // the budget ran out first
  };
  End run(uint64_t budget);

  Cpu& cpu();
  uint64_t instructions() const;

  // What reset leaves in EDX and CR0 on a model (0 before the 386).
  static uint32_t reset_signature(Model model);
  static uint32_t reset_cr0(Model model, bool coprocessor);

 private:
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  std::unique_ptr<Machine> m_;
  Output out_;
};

}  // namespace machine
