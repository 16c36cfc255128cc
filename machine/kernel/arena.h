// The DOS memory arena: the chain of memory control blocks (MCBs) over
// conventional memory and the upper-memory regions, with DOS's allocation
// strategies and the upper-memory link.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/kernel/dos_errors.h"
#include "machine/memory/memory.h"

namespace machine {

// An upper-memory region: paragraphs [start, end).
struct UmbRegion {
  uint16_t start = 0;
  uint16_t end = 0;
};

// A view of one MCB in machine memory.
struct Mcb {
  Memory& mem;
  uint16_t seg;

  uint8_t type() const { return mem.rb(seg, 0); }
  uint16_t owner() const { return mem.rw(seg, 1); }
  uint16_t size() const { return mem.rw(seg, 3); }
  void set_type(uint8_t t) { mem.wb(seg, 0, t); }
  void set_owner(uint16_t o) { mem.ww(seg, 1, o); }
  void set_size(uint16_t s) { mem.ww(seg, 3, s); }
  // Eight name bytes, zero-padded when shorter.
  void set_name(const std::string& name);
  std::string name() const;
  bool valid() const { return type() == 'M' || type() == 'Z'; }
  bool last() const { return type() == 'Z'; }
  // The following header, or 0 when it would lie past the addressable memory.
  uint16_t next() const;
};

class Arena {
 public:
  static constexpr uint16_t kFirstMcb = 0x0200;   // below it: vectors, BIOS and kernel data
  static constexpr uint16_t kConvTop = 0xA000;    // 640 KiB
  static constexpr uint16_t kLinkMcb = kConvTop - 1;  // system block that links upper memory
  static constexpr uint16_t kSystemOwner = 8;
  static constexpr uint16_t kUmbLimit = 0xF000;   // the ROM segment starts here

  // Strategy bits of 5801h.
  enum : uint16_t { kBestFit = 1, kLastFit = 2, kUmbOnly = 0x40, kUmbFirst = 0x80 };

  explicit Arena(Memory& mem);

  // The default upper memory: two regions with a ROM hole between them.
  static std::vector<UmbRegion> default_umbs();

  // Lays out a fresh arena: one free block for conventional memory and one per
  // upper-memory region, separated by system blocks. Regions must be sorted,
  // apart, at least 4 paragraphs each, within A000h-F000h. False and *error
  // otherwise (the arena is left as it was).
  bool layout(const std::vector<UmbRegion>& umbs, std::string* error);

  uint16_t first_mcb() const { return kFirstMcb; }
  bool has_umbs() const { return has_umbs_; }

  // 48h: on success *seg is the new block; on error 8 *seg is the largest free block.
  uint16_t alloc(uint16_t paras, uint16_t owner, uint16_t* seg);
  // 49h.
  uint16_t free(uint16_t seg);
  // 4Ah: on error 8 *max is the largest size the block can have.
  uint16_t resize(uint16_t seg, uint16_t paras, uint16_t* max);

  // Frees every block that `owner` holds (process end).
  void free_owned_by(uint16_t owner);
  // Names the MCB of the block at `seg` and sets its owner.
  void label(uint16_t seg, uint16_t owner, const std::string& name);

  uint16_t strategy() const { return strategy_; }
  uint16_t set_strategy(uint16_t s);
  bool linked() const { return linked_; }
  uint16_t set_link(uint16_t on);

  // The chain from the first MCB is intact up to its last block.
  bool intact() const;

 private:
  struct Fit {
    uint16_t header = 0;  // chosen free block, 0 for none
    uint16_t largest = 0;
    uint16_t error = 0;
  };
  // Searches the headers from `from` through `to` (or to the 'Z' block),
  // joining neighbouring free blocks on the way.
  Fit search(uint16_t from, uint16_t to, uint16_t paras, uint16_t fit);
  void join_free_after(uint16_t header);
  uint16_t take(uint16_t header, uint16_t paras, uint16_t owner, bool from_top);
  // 0 when `seg` is the block of a header in the chain, else the error code.
  uint16_t find_block(uint16_t seg) const;
  bool is_system_separator(uint16_t header) const;
  uint16_t first_umb() const;

  Memory& mem_;
  bool has_umbs_ = false;
  bool linked_ = false;
  uint16_t strategy_ = 0;
};

}  // namespace machine
