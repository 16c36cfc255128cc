// DOS memory blocks: allocate, free, resize and measure them, and walk the
// chain of memory control blocks. Blocks are named by segment; sizes are in
// 16-byte paragraphs unless a function says bytes.
#pragma once
#include <cstdint>

// Fields of the memory control block in the paragraph in front of a block.
enum : uint16_t { MCB_TYPE = 0, MCB_OWNER = 1, MCB_SIZE = 3, MCB_NAME = 8 };
enum : uint8_t { MCB_MIDDLE = 0x4D, MCB_LAST = 0x5A };

struct mcb {
  uint8_t type;
  uint16_t owner;  // PSP of the owner, 0 when free
  uint16_t size;   // paragraphs, header not included
  char name[8];
};
mcb mcb_read(uint16_t header_seg);

// Mode word of dosmem_alloc: a DOS strategy (5801h) passed on unchanged.
enum : uint16_t {
  DM_FIRST_FIT = 0x00,
  DM_BEST_FIT = 0x01,
  DM_LAST_FIT = 0x02,
  DM_UMB_ONLY = 0x40,
  DM_UMB_FIRST = 0x80,
};

// A new block of `paras` paragraphs under the strategy `mode`, named after the
// shell; 0 when nothing was allocated. Strategy and upper-memory link are left
// as they were found.
uint16_t dosmem_alloc(uint16_t paras, uint16_t mode);
void dosmem_free(uint16_t seg);
// 0 when the block has the new size, 1 on failure (segment 0 included).
int dosmem_resize(uint16_t seg, uint16_t paras);
// Size in bytes from the header: 0 for segment 0, 0FFFFh for 64 KB or more.
uint16_t dosmem_bytes(uint16_t seg);
uint16_t bytes_to_paras(uint16_t bytes);

// Segment of the first memory control block.
uint16_t arena_first();
using arena_visit_fn = uint16_t (*)(void* arg, uint16_t header_seg);
// Calls visit for every header; the first nonzero answer ends the walk with it.
// 0 after the last block, ARENA_DAMAGED on a damaged chain.
constexpr uint16_t ARENA_DAMAGED = 0xFFFF;
uint16_t arena_walk(arena_visit_fn visit, void* arg);
// 1 when header_seg is a header of the chain, 0 when not, ARENA_DAMAGED.
uint16_t arena_contains(uint16_t header_seg);

// DOS's own results, for callers that manage strategy and link themselves.
uint16_t raw_alloc(uint16_t paras);                // segment or 0
uint16_t raw_free(uint16_t seg);                   // AX as DOS leaves it
uint16_t raw_resize(uint16_t seg, uint16_t paras); // 0 or the DOS error
uint16_t swap_umb_link(uint16_t state);            // previous link state
uint16_t swap_strategy(uint16_t strategy);         // previous strategy
