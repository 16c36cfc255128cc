// INT 21h memory services: 48h, 49h, 4Ah, 52h, 58h.
#include "machine/kernel/kernel.h"

namespace machine {

void Kernel::memory_service(Regs& r) {
  uint16_t err = 0;
  switch (r.ah()) {
    case 0x48: {
      // Without a running process the block goes to the system, since an owner of 0 marks a free
      // block.
      uint16_t owner = current_psp_ ? current_psp_ : Arena::kSystemOwner;
      uint16_t v = 0;
      // `v` comes back with the new segment on success, or with the largest size to be had when
      // memory runs out, so the error decides which register takes it.
      err = arena_.alloc(r.bx, owner, &v);
      if (err == 0) r.ax = v;
      else if (err == kErrNoMemory) r.bx = v;
      break;
    }
    case 0x49:
      err = arena_.free(r.es);
      break;
    case 0x4A: {
      uint16_t max = 0;
      err = arena_.resize(r.es, r.bx, &max);
      if (err == kErrNoMemory) r.bx = max;
      break;
    }
    case 0x52:
      r.es = kDataSeg;
      r.bx = kListOfLists;
      break;
    case 0x58:
      switch (r.al()) {
        case 0x00: r.ax = arena_.strategy(); break;
        case 0x01: err = arena_.set_strategy(r.bx); break;
        case 0x02:
          // Only AL is set here; AH keeps the caller's 58h.
          if (arena_.has_umbs()) r.set_al(arena_.linked());
          else err = kErrInvalidFunction;
          break;
        case 0x03: err = arena_.set_link(r.bx); break;
        default: err = kErrInvalidFunction; break;
      }
      break;
  }
  if (err) r.fail(err);
  else r.ok();
}

}  // namespace machine
