// INT 21h memory services: 48h, 49h, 4Ah, 52h, 58h.
#include "machine/kernel/dos_errors.h"
#include "machine/kernel/kernel.h"

namespace machine {

// A block for the current process; when none is big enough, BX says the largest.
void Kernel::allocate_memory(Regs& r) {
  uint16_t owner = current_psp_ ? current_psp_ : Arena::kSystemOwner;
  uint16_t v = 0;
  uint16_t err = arena_.alloc(r.bx, owner, &v);
  if (err == 0) r.ax = v;
  else if (err == kErrNoMemory) r.bx = v;
  answer(r, err);
}

void Kernel::free_memory(Regs& r) { answer(r, arena_.free(r.es)); }

// The block at ES to BX paragraphs; when it cannot grow so far, BX says how far it can.
void Kernel::resize_memory(Regs& r) {
  uint16_t max = 0;
  uint16_t err = arena_.resize(r.es, r.bx, &max);
  if (err == kErrNoMemory) r.bx = max;
  answer(r, err);
}

void Kernel::list_of_lists(Regs& r) {
  r.es = kDataSeg;
  r.bx = kListOfLists;
  r.ok();
}

void Kernel::get_strategy(Regs& r) {
  r.ax = arena_.strategy();
  r.ok();
}

void Kernel::set_strategy(Regs& r) { answer(r, arena_.set_strategy(r.bx)); }

// Whether upper memory is linked into the chain; no upper memory, no answer.
void Kernel::get_umb_link(Regs& r) {
  if (!arena_.has_umbs()) return r.fail(kErrInvalidFunction);
  r.set_al(arena_.linked());
  r.ok();
}

void Kernel::set_umb_link(Regs& r) { answer(r, arena_.set_link(r.bx)); }

}  // namespace machine
