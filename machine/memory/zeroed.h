// A zero-filled byte block taken from calloc: a large one comes from fresh
// host pages that are only touched (and faulted in) when used, so a machine
// starts without clearing megabytes it never reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace machine {

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
using ZeroedBytes = std::unique_ptr<uint8_t[], FreeBytes>;

inline ZeroedBytes zeroed_bytes(size_t n) {
  auto* p = static_cast<uint8_t*>(std::calloc(n, 1));
  if (!p) throw std::bad_alloc();
  return ZeroedBytes(p);
}

// The same for n values of a type that zero bytes make (counters).
template <class T>
struct FreeArray {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using ZeroedArray = std::unique_ptr<T[], FreeArray<T>>;
template <class T>
ZeroedArray<T> zeroed_array(size_t n) {
  auto* p = static_cast<T*>(std::calloc(n, sizeof(T)));
  if (!p) throw std::bad_alloc();
  return ZeroedArray<T>(p);
}

}  // namespace machine
