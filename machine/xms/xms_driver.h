// The XMS 3.0 driver built into the machine, as if loaded from CONFIG.SYS:
// found through INT 2Fh 4300h/4310h, called far at its control function.
// It hands out the HMA, switches the A20 line with global and local counts,
// and keeps extended-memory blocks (EMBs) in the shared extended pool.
#pragma once
#include <cstdint>

#include "machine/cpu/regs.h"
#include "machine/machine.h"
#include "machine/memory/extended_pool.h"

namespace machine {

class XmsDriver {
 public:
  static constexpr uint16_t kHandles = 32;
  // The control function in ROM: the hook header (EB 03 90 90 90), then
  // PUSHF, a far call of the native stub, RETF.
  static constexpr FarPtr kEntry = {Machine::kRomSeg, 0xD000};

  XmsDriver(Machine& m, ExtendedPool& pool);

  // The control function: AH the function, as the XMS specification numbers them.
  void call(Regs& r);
  // A process that ended (and stays no resident) leaves its blocks and the HMA.
  void process_ended(uint16_t psp);

 private:
  struct Block {
    bool used = false;
    uint32_t start = 0, kb = 0;  // KB of linear memory
    uint8_t locks = 0;
    uint16_t owner = 0;  // the PSP that allocated it
  };
  Block* block(uint16_t handle);
  uint16_t free_handles() const;

  void multiplex(Regs& r);  // INT 2Fh
  void hook_int15();        // at the first call that is not 00h
  void set_a20(bool on);
  bool request_hma(Regs& r);
  bool release_hma(Regs& r);
  bool global_a20(Regs& r, bool on);
  bool local_a20(Regs& r, bool on);
  bool free_memory(Regs& r);
  bool allocate(Regs& r, uint32_t kb);
  bool release(Regs& r);
  bool move(Regs& r);
  bool lock(Regs& r);
  bool unlock(Regs& r);
  bool info(Regs& r);
  bool reallocate(Regs& r, uint32_t kb);
  // 88h, 89h, 8Eh, 8Fh: on a CPU with 32-bit registers; else 80h.
  void call32(Regs& r, uint8_t fn);
  // A move's end: 0 when [address, address + length) is fine, else the error.
  uint8_t region(uint16_t handle, uint32_t offset, uint32_t length, bool source, uint32_t* linear);

  Machine& m_;
  ExtendedPool& pool_;
  Block blocks_[kHandles];
  bool hma_used_ = false;
  uint16_t hma_owner_ = 0;
  bool global_ = false;
  uint32_t local_ = 0;
  bool int15_hooked_ = false;
  FarPtr old_int2f_, old_int15_;
};

}  // namespace machine
