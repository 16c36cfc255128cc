/*
 * Maps the block for the object's lifetime; a failed mapping throws, so a constructed block has
 * memory behind it.
 */
#include "machine/memory/ram_block.h"

#include <sys/mman.h>

#include <new>

namespace machine {

RamBlock::RamBlock(uint32_t size) : size_(size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<uint8_t*>(p);
}

RamBlock::~RamBlock() { munmap(base_, size_); }

}  // namespace machine
