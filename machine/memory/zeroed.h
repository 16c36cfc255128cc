// n zeroed values of a type that zero bytes make (counters, marks), as large
// as RAM may be: host pages reserved but only taken (and faulted in) when
// touched, so that a machine starts without clearing megabytes it never
// reads, and given back zeroed by clear().
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace machine {

template <class T>
class ZeroedArray {
 public:
  explicit ZeroedArray(size_t n) : bytes_(n * sizeof(T)) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    p_ = static_cast<T*>(p);
  }
  ~ZeroedArray() { munmap(p_, bytes_); }
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;

  T* get() const { return p_; }
  T& operator[](size_t i) const { return p_[i]; }
  void clear() const { madvise(p_, bytes_, MADV_DONTNEED); }

 private:
  size_t bytes_;
  T* p_;
};

}  // namespace machine
