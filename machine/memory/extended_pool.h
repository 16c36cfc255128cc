// The free extended memory that the XMS driver's blocks and the expanded-
// memory manager's pages are taken from, by KB: first fit, neighbours joined
// when a piece comes back.
#pragma once
#include <cstdint>
#include <map>
#include <optional>

namespace machine {

class ExtendedPool {
 public:
  // KB [first, end) of linear memory.
  ExtendedPool(uint32_t first, uint32_t end) {
    if (end > first) free_[first] = end;
  }

  // The first KB of `kb` free KB starting at a multiple of `align`; none
  // when no such piece is free. Zero KB take no memory and start at 0.
  std::optional<uint32_t> take(uint32_t kb, uint32_t align = 1);
  // Gives back what take() handed out.
  void give(uint32_t start, uint32_t kb);
  // Takes the `more` KB right after [start, start + kb) when they are free.
  bool extend(uint32_t start, uint32_t kb, uint32_t more);

  uint32_t largest() const;
  uint32_t total() const;
  // How many pieces of `kb` KB at multiples of `kb` are free.
  uint32_t pieces(uint32_t kb) const;

 private:
  std::map<uint32_t, uint32_t> free_;  // start -> end, apart and not touching
};

}  // namespace machine
