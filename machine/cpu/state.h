// The system state of the 286 and later: the control registers, the
// descriptor tables' registers and the task register. Real mode leaves all of
// it as reset made it but CR0's machine status word.
#pragma once
#include <cstdint>

#include "machine/cpu/segments.h"

namespace machine {

enum Cr0 : uint32_t {
  kPE = 1u << 0,   // protection enable
  kMP = 1u << 1,   // WAIT obeys TS
  kEM = 1u << 2,   // no coprocessor: its opcodes raise #NM
  kTS = 1u << 3,   // task switched
  kET = 1u << 4,   // a 387 (386 and later)
  kNE = 1u << 5,   // coprocessor errors as #MF (486)
  kWP = 1u << 16,  // writes to read-only user pages fault at CPL 0 too (486)
  kAM = 1u << 18,  // misaligned accesses at CPL 3 raise #AC while EFLAGS.AC is set (486)
  kPG = 1u << 31,  // paging
};

// The FLAGS bits of protected mode.
constexpr uint16_t kIoplBits = 0x3000, kNestedTask = 0x4000;
// EFLAGS bits above FLAGS (held in Core::eflags_high): RF, and VM, which
// makes protected mode run 8086 code (virtual-8086 mode).
constexpr uint16_t kResumeHigh = 1u << (16 - 16), kVmHigh = 1u << (17 - 16);

// Where an interrupt comes from: INT n and its kin (the gate's DPL is
// checked), an exception, or an event from outside (EXT in error codes).
enum class Source { Software, Exception, External };

// What switches tasks: the back link, the busy bits and NT differ by it.
enum class TaskVia { Jump, Call, Int, Iret };

// GDTR, IDTR: a table's linear base and limit.
struct TableRegister {
  uint32_t base = 0;
  uint16_t limit = 0x3FF;  // the real-mode interrupt table after reset
};

struct SystemState {
  uint32_t cr0 = 0;
  uint32_t cr2 = 0, cr3 = 0, cr4 = 0;
  uint32_t dr[8] = {0, 0, 0, 0, 0, 0, 0xFFFF0FF0, 0x400};
  TableRegister gdtr{0, 0xFFFF}, idtr;
  // LDTR and TR: selectors with their descriptor caches.
  uint16_t ldtr = 0, tr = 0;
  Descriptor ldt{0, 0, 0}, tss{0, 0, 0};
  uint8_t cpl = 0;  // in protected mode; the RPL of CS once CS is loaded there
};

}  // namespace machine
