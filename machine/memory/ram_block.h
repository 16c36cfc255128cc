// The host block behind the machine's RAM: shared anonymous pages, which
// the host hands out zeroed and only when touched, and which can be shown
// at a second address as well (an expanded-memory page in the page frame)
// by mapping the same pages there: a syscall, no copy. A second view of the
// whole block (home_) is never remapped, so every page can be found again.
#pragma once
#include <cstddef>
#include <cstdint>

namespace machine {

class RamBlock {
 public:
  static constexpr uint32_t kAliasUnit = 0x4000;

  explicit RamBlock(uint32_t size);
  ~RamBlock();
  RamBlock(const RamBlock&) = delete;
  RamBlock& operator=(const RamBlock&) = delete;

  uint8_t* get() const { return base_; }
  uint8_t& operator[](size_t i) const { return base_[i]; }
  uint32_t size() const { return size_; }

  // See Memory::alias.
  bool alias(uint32_t at, uint32_t from, uint32_t n);

 private:
  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint8_t* home_ = nullptr;
};

}  // namespace machine
