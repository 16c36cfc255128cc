#include "machine/memory/ram_block.h"

#include <sys/mman.h>

#include <new>

namespace machine {

namespace {
// A second mapping of the same shared pages (mremap with an old size of 0),
// at `to` when it is given.
void* view(uint8_t* from, size_t n, uint8_t* to = nullptr) {
  return to ? mremap(from, 0, n, MREMAP_MAYMOVE | MREMAP_FIXED, to) : mremap(from, 0, n, MREMAP_MAYMOVE);
}
}  // namespace

RamBlock::RamBlock(uint32_t size) : size_(size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<uint8_t*>(p);
  void* h = view(base_, size);
  if (h == MAP_FAILED) {
    munmap(base_, size);
    throw std::bad_alloc();
  }
  home_ = static_cast<uint8_t*>(h);
}

RamBlock::~RamBlock() {
  munmap(base_, size_);
  munmap(home_, size_);
}

bool RamBlock::alias(uint32_t at, uint32_t from, uint32_t n) {
  if ((at | from | n) % kAliasUnit || uint64_t(at) + n > size_ || uint64_t(from) + n > size_)
    return false;
  if (n == 0) return true;
  return view(home_ + from, n, base_ + at) != MAP_FAILED;
}

}  // namespace machine
