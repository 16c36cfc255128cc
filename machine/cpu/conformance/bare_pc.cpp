#include "machine/cpu/conformance/bare_pc.h"

#include <cstring>
#include <stdexcept>

#include "machine/machine.h"
#include "machine/memory/memory.h"

namespace machine {

namespace {

// The 286's 24 address lines end at 16 MiB, its top 64 KiB the ROM's: its
// RAM ends at 15 MiB, as a PC of its kind has it at most.
MachineConfig config(Model model) {
  MachineConfig c;
  if (model == Model::i80286) c.extended_mb = 14;
  return c;
}

}  // namespace

BarePc::BarePc(std::span<const uint8_t> rom, Model model, Output out)
    : m_(std::make_unique<Machine>(config(model))), out_(std::move(out)) {
  if (rom.empty() || rom.size() > kRomMax)
    throw std::invalid_argument("a ROM image holds 1 to 65536 bytes, this one " +
                                std::to_string(rom.size()));
  // Nothing of the BIOS or DOS stays: RAM is zero, the vector table too.
  std::memset(m_->mem().data(), 0, Memory::kSize);
  std::memcpy(m_->mem().data() + Memory::kOneMiB - rom.size(), rom.data(), rom.size());
  // The 8086 has no A20 line; later models reach the memory above 1 MiB.
  m_->mem().set_a20(model != Model::i8086);
  Cpu& cpu = m_->cpu();
  cpu.set_model(model);
  cpu.set_bare(true, this);
  cpu.reset(reset_signature(model), reset_cr0(model, true));  // a Machine has its coprocessor
}

// EDX after reset: the 386's component and revision (DH 3, DL 8: a D1
// stepping), later models' signature as CPUID reports it (family, model,
// stepping: an Intel486 DX, the Pentium our CPUID describes).
uint32_t BarePc::reset_signature(Model model) {
  switch (model) {
    case Model::i80386: return 0x0308;
    case Model::i80486: return 0x0410;
    case Model::pentium: return 0x052C;
    default: return 0;
  }
}

// CR0 after reset: ET says a coprocessor is there on the 386 (it senses
// one); the 486 and later set ET, CD and NW whatever is there.
uint32_t BarePc::reset_cr0(Model model, bool coprocessor) {
  if (traits(model).ops486) return 0x60000010;
  return traits(model).ops386 && coprocessor ? 0x10 : 0;
}

BarePc::~BarePc() = default;

Cpu& BarePc::cpu() { return m_->cpu(); }
uint64_t BarePc::instructions() const { return m_->cpu().instructions(); }

BarePc::End BarePc::run(uint64_t budget) {
  Cpu& cpu = m_->cpu();
  if (cpu.run(budget) != Stop::Halted) return End::Budget;
  return cpu.regs().flag(IF) ? End::HaltedInterruptsOn : End::HaltedInterruptsOff;
}

uint8_t BarePc::in(uint16_t) { return 0xFF; }

void BarePc::out(uint16_t port, uint8_t value) {
  if (port == kTextPort) {
    if (out_.text) out_.text(value);
  } else if (port == kPostPort || port == kPostPortAlt) {
    if (out_.post) out_.post(value);
  }
}

}  // namespace machine
