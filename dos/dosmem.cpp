/*
 * Allocates, frees and resizes DOS memory blocks and walks the chain of their headers. A block's
 * header occupies the paragraph just below it, hence the seg - 1 throughout. The allocation
 * strategy and the upper-memory link are global to DOS, so dosmem_alloc and arena_walk change them
 * only for the duration of their work and then restore them. The swap functions instead leave the
 * new setting in force and return the old one for the caller to put back.
 */
#include "dos/dosmem.h"

#include "dos/int86.h"

namespace {

constexpr uint16_t kUmbBits = DM_UMB_ONLY | DM_UMB_FIRST;

bool mem_call(uint16_t ax, uint16_t bx, dos::Regs& r, uint16_t es = 0) {
  // Clears what the previous call left, so one register set can be reused.
  r = {};
  r.ax = ax;
  r.bx = bx;
  r.es = es;
  dos::int21(r);
  return !r.carry();
}

// The link state (0 or 1), or -1 on a DOS without upper memory.
int get_umb_link() {
  dos::Regs r;
  return mem_call(0x5802, 0, r) ? (r.al() ? 1 : 0) : -1;
}

bool set_umb_link(uint16_t state) {
  dos::Regs r;
  return mem_call(0x5803, state, r);
}

void set_strategy(uint16_t strategy) {
  dos::Regs r;
  mem_call(0x5801, strategy, r);
}

// Gives the new block the 8-byte name of the shell's own header.
void name_after_shell(uint16_t seg) {
  uint8_t name[8];
  dos::far_read(uint16_t(dos::shell_psp() - 1), MCB_NAME, name, sizeof name);
  dos::far_write(uint16_t(seg - 1), MCB_NAME, name, sizeof name);
}

uint16_t find_header(void* arg, uint16_t header_seg) {
  return header_seg == *static_cast<uint16_t*>(arg) ? 1 : 0;
}

}  // namespace

mcb mcb_read(uint16_t header_seg) {
  mcb m;
  m.type = dos::peekb(header_seg, MCB_TYPE);
  m.owner = dos::peekw(header_seg, MCB_OWNER);
  m.size = dos::peekw(header_seg, MCB_SIZE);
  dos::far_read(header_seg, MCB_NAME, m.name, sizeof m.name);
  return m;
}

// Returns 0 on failure. The link is changed first and undone last, around the strategy change.
uint16_t dosmem_alloc(uint16_t paras, uint16_t mode) {
  if (paras == 0) return 0;
  bool linked_here = false;
  if (mode & kUmbBits) {
    int link = get_umb_link();
    // Without upper memory the request falls back to the remaining strategy bits.
    if (link < 0) mode &= uint16_t(~kUmbBits);
    else if (link == 0) linked_here = set_umb_link(1);
  }
  uint16_t result = 0;
  dos::Regs r;
  if (mem_call(0x5800, 0, r)) {
    uint16_t saved = r.ax;
    set_strategy(mode);
    if (mem_call(0x4800, paras, r)) {
      result = r.ax;
      name_after_shell(result);
    }
    set_strategy(saved);
  }
  if (linked_here) set_umb_link(0);
  return result;
}

void dosmem_free(uint16_t seg) {
  dos::Regs r;
  mem_call(0x4900, 0, r, seg);
}

int dosmem_resize(uint16_t seg, uint16_t paras) {
  uint16_t bytes = dosmem_bytes(seg);
  if (bytes == 0) return 1;
  // FFFFh is a capped value that does not tell the real size, so such blocks always go to DOS.
  if (bytes != 0xFFFF && bytes / 16 == paras) return 0;
  dos::Regs r;
  return mem_call(0x4A00, paras, r, seg) ? 0 : 1;
}

uint16_t dosmem_bytes(uint16_t seg) {
  if (seg == 0) return 0;
  uint16_t paras = dos::peekw(uint16_t(seg - 1), MCB_SIZE);
  // 1000h paragraphs are 65536 bytes, one too many for 16 bits; FFFh still gives FFF0h.
  return paras >= 0x1000 ? 0xFFFF : uint16_t(paras * 16);
}

uint16_t bytes_to_paras(uint16_t bytes) {
  return uint16_t(bytes / 16 + (bytes % 16 ? 1 : 0));
}

uint16_t arena_first() {
  dos::Regs r;
  mem_call(0x5200, 0, r);
  // The word lies two bytes below ES:BX. When BX is under 2 that offset would wrap, so the same
  // address is reached from one paragraph lower: 16 - 2 = 14.
  if (r.bx < 2) return dos::peekw(uint16_t(r.es - 1), uint16_t(r.bx + 14));
  return dos::peekw(r.es, uint16_t(r.bx - 2));
}

uint16_t arena_walk(arena_visit_fn visit, void* arg) {
  dos::Regs r;
  mem_call(0x3000, 0, r);
  // The link counts as changed only if it was 0 and setting it worked; only then is it reset
  // below.
  bool linked_here = r.al() >= 5 && get_umb_link() == 0 && set_umb_link(1);
  uint16_t result = ARENA_DAMAGED;
  uint16_t header = arena_first();
  for (;;) {
    uint8_t type = dos::peekb(header, MCB_TYPE);
    if (type != MCB_MIDDLE && type != MCB_LAST) break;
    // A nonzero answer from the visitor ends the walk and becomes its result.
    uint16_t answer = visit(arg, header);
    if (answer) {
      result = answer;
      break;
    }
    if (type == MCB_LAST) {
      result = 0;
      break;
    }
    // A size that would wrap past the top of memory cannot be a sound chain
    // and would walk in circles.
    uint32_t next = uint32_t(header) + dos::peekw(header, MCB_SIZE) + 1;
    if (next > 0xFFFF) break;
    header = uint16_t(next);
  }
  if (linked_here) set_umb_link(0);
  return result;
}

uint16_t arena_contains(uint16_t header_seg) { return arena_walk(find_header, &header_seg); }

uint16_t raw_alloc(uint16_t paras) {
  dos::Regs r;
  return mem_call(0x4800, paras, r) ? r.ax : 0;
}

uint16_t raw_free(uint16_t seg) {
  dos::Regs r;
  mem_call(0x4900, 0, r, seg);
  return r.ax;
}

uint16_t raw_resize(uint16_t seg, uint16_t paras) {
  dos::Regs r;
  return mem_call(0x4A00, paras, r, seg) ? 0 : r.ax;
}

uint16_t swap_umb_link(uint16_t state) {
  int previous = get_umb_link();
  set_umb_link(state);
  // A DOS without upper memory reports the link as 0.
  return previous < 0 ? 0 : uint16_t(previous);
}

uint16_t swap_strategy(uint16_t strategy) {
  dos::Regs r;
  uint16_t previous = mem_call(0x5800, 0, r) ? r.ax : 0;
  set_strategy(strategy);
  return previous;
}
