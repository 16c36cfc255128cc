// The host block behind the machine's RAM: anonymous pages that the host
// hands out zeroed and only when touched.
#pragma once
#include <cstddef>
#include <cstdint>

namespace machine {

class RamBlock {
 public:
  explicit RamBlock(uint32_t size);
  ~RamBlock();
  RamBlock(const RamBlock&) = delete;
  RamBlock& operator=(const RamBlock&) = delete;

  uint8_t* get() const { return base_; }
  uint8_t& operator[](size_t i) const { return base_[i]; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace machine
