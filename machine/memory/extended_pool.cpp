/*
 * Keeps the free ranges in an ordered map, so the lowest address that fits is found first and
 * neighbours are found by key. Only free memory is recorded: a caller must remember the start and
 * size it holds and give back just that.
 */
#include "machine/memory/extended_pool.h"

#include <algorithm>

namespace machine {

std::optional<uint32_t> ExtendedPool::take(uint32_t kb, uint32_t align) {
  if (kb == 0) return 0;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    const auto [start, end] = *it;
    // Rounds up to the alignment: start 1030 with align 4 gives 1032, and 1030 to 1032 stays free
    // as a piece of its own.
    const uint32_t at = (start + align - 1) / align * align;
    if (at < start || uint64_t(at) + kb > end) continue;
    free_.erase(it);
    if (start < at) free_[start] = at;
    if (at + kb < end) free_[at + kb] = end;
    return at;
  }
  return std::nullopt;
}

void ExtendedPool::give(uint32_t start, uint32_t kb) {
  if (kb == 0) return;
  uint32_t end = start + kb;
  auto next = free_.lower_bound(start);
  // Stored ranges never touch, so at most one neighbour on each side can join.
  if (next != free_.end() && next->first == end) {
    end = next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    auto prev = std::prev(next);
    if (prev->second == start) {
      prev->second = end;
      return;
    }
  }
  free_[start] = end;
}

bool ExtendedPool::extend(uint32_t start, uint32_t kb, uint32_t more) {
  if (more == 0) return true;
  auto it = free_.find(start + kb);
  if (it == free_.end() || it->second - it->first < more) return false;
  // Read before erase() invalidates the iterator.
  const uint32_t end = it->second;
  free_.erase(it);
  if (start + kb + more < end) free_[start + kb + more] = end;
  return true;
}

uint32_t ExtendedPool::largest() const {
  uint32_t best = 0;
  for (const auto& [start, end] : free_) best = std::max(best, end - start);
  return best;
}

uint32_t ExtendedPool::total() const {
  uint32_t sum = 0;
  for (const auto& [start, end] : free_) sum += end - start;
  return sum;
}

uint32_t ExtendedPool::pieces(uint32_t kb) const {
  uint32_t n = 0;
  for (const auto& [start, end] : free_) {
    const uint32_t at = (start + kb - 1) / kb * kb;
    if (at < end) n += (end - at) / kb;
  }
  return n;
}

}  // namespace machine
