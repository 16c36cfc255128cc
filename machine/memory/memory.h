// The machine's RAM: conventional and upper memory, the HMA and the extended
// memory above it, in one flat host block; real-mode programs reach the first
// 1 MiB + 64 KiB by segment and offset, drivers the rest by linear address.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "machine/memory/ram_block.h"
#include "machine/memory/zeroed.h"

namespace machine {

class Memory {
 public:
  // FFFF:FFFF is the highest address a real-mode program can form: what the
  // CPU reaches, and what its tables cover.
  static constexpr uint32_t kSize = 0x110000;
  static constexpr uint32_t kOneMiB = 0x100000;
  static constexpr uint32_t kDefaultExtended = 64u << 20;
  static constexpr uint32_t kMaxExtended = 2048u << 20;

  // `extended` bytes of memory above 1 MiB (at least the HMA's 64 KiB, at
  // most kMaxExtended). The host hands the pages out zeroed as they are used.
  explicit Memory(uint32_t extended = kDefaultExtended)
      : bytes_(kOneMiB + std::clamp<uint32_t>(extended, kSize - kOneMiB, kMaxExtended)) {}

  // Every byte of RAM, extended memory included.
  uint32_t size() const { return bytes_.size(); }
  // Shows the 16 KiB-aligned memory at `from` also at `at` (n bytes, both
  // multiples of 16 KiB): writes through either address are seen at both.
  // alias(at, at, n) gives `at` its own memory back. False when the range
  // is not aligned or not inside RAM; then nothing changed.
  bool alias(uint32_t at, uint32_t from, uint32_t n) { return bytes_.alias(at, from, n); }

  // With the A20 line off, addresses wrap at 1 MiB as on an 8086.
  bool a20() const { return a20_; }
  void set_a20(bool on) { a20_ = on; mask_ = on ? 0x1FFFFF : 0xFFFFF; }

  uint32_t linear(uint16_t seg, uint16_t off) const {
    return ((uint32_t(seg) << 4) + off) & mask_;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }

  // Linear block copies for drivers (block moves, XMS, EMS): false, and
  // nothing copied, unless all n bytes lie in RAM.
  bool in_ram(uint64_t a, uint64_t n) const { return a + n <= size(); }
  bool copy(uint32_t to, uint32_t from, uint32_t n) {
    if (!in_ram(to, n) || !in_ram(from, n)) return false;
    if (n) std::memmove(bytes_.get() + to, bytes_.get() + from, n);
    return true;
  }

  // Linear access; any address is folded into the machine's memory.
  uint8_t read8(uint32_t a) const { return bytes_[fold(a)]; }
  void write8(uint32_t a, uint8_t v) { bytes_[fold(a)] = v; }
  uint16_t read16(uint32_t a) const { return read8(a) | (read8(a + 1) << 8); }
  void write16(uint32_t a, uint16_t v) { write8(a, v & 0xFF); write8(a + 1, v >> 8); }

  // Segment:offset access; a word at offset FFFFh takes its high byte from
  // offset 0. Every seg:off lies below kSize, inside RAM: nothing to fold.
  uint8_t rb(uint16_t seg, uint16_t off) const { return bytes_[linear(seg, off)]; }
  void wb(uint16_t seg, uint16_t off, uint8_t v) { bytes_[linear(seg, off)] = v; }
  uint16_t rw(uint16_t seg, uint16_t off) const {
    uint32_t a;
    if (flat(seg, off, 2, &a)) [[likely]] return uint16_t(bytes_[a] | bytes_[a + 1] << 8);
    return rb(seg, off) | (rb(seg, uint16_t(off + 1)) << 8);
  }
  void ww(uint16_t seg, uint16_t off, uint16_t v) {
    uint32_t a;
    if (flat(seg, off, 2, &a)) [[likely]] {
      bytes_[a] = uint8_t(v);
      bytes_[a + 1] = uint8_t(v >> 8);
      return;
    }
    wb(seg, off, v & 0xFF);
    wb(seg, uint16_t(off + 1), v >> 8);
  }

  // Block copies between host buffers and segment:offset, wrapping inside the
  // segment; a block that wraps nowhere is one memcpy.
  void read(uint16_t seg, uint16_t off, void* dst, size_t n) const {
    if (uint32_t a; flat(seg, off, n, &a)) {
      if (n) std::memcpy(dst, bytes_.get() + a, n);
      return;
    }
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < n; ++i) d[i] = rb(seg, uint16_t(off + i));
  }
  void write(uint16_t seg, uint16_t off, const void* src, size_t n) {
    if (uint32_t a; flat(seg, off, n, &a)) {
      if (n) std::memcpy(bytes_.get() + a, src, n);
      return;
    }
    auto* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; ++i) wb(seg, uint16_t(off + i), s[i]);
  }

  // An ASCIIZ string at seg:off of at most `max` bytes. `ok` is false when no NUL
  // came within the limit or before the end of the segment.
  std::string asciiz(uint16_t seg, uint16_t off, size_t max, bool* ok = nullptr) const {
    size_t room = std::min<size_t>(max, 0x10000 - size_t(off));
    if (uint32_t a; flat(seg, off, room, &a)) {
      const uint8_t* p = bytes_.get() + a;
      const void* nul = std::memchr(p, 0, room);
      if (ok) *ok = nul != nullptr;
      return std::string(reinterpret_cast<const char*>(p),
                         nul ? static_cast<const uint8_t*>(nul) - p : room);
    }
    std::string s;
    for (size_t i = 0; i < room; ++i) {
      uint8_t c = rb(seg, uint16_t(off + i));
      if (c == 0) {
        if (ok) *ok = true;
        return s;
      }
      s.push_back(char(c));
    }
    if (ok) *ok = false;
    return s;
  }
  void write_asciiz(uint16_t seg, uint16_t off, const std::string& s) {
    write(seg, off, s.data(), s.size());
    wb(seg, uint16_t(off + s.size()), 0);
  }

 private:
  uint32_t fold(uint32_t a) const { return a < size() ? a : a % size(); }
  // True when the n bytes at seg:off lie in one piece from linear address
  // *a: they wrap neither at the end of the segment nor of the address space.
  bool flat(uint16_t seg, uint16_t off, size_t n, uint32_t* a) const {
    *a = linear(seg, off);
    return size_t(off) + n <= 0x10000 && *a + n <= size_t(mask_) + 1 && *a + n <= kSize;
  }

  RamBlock bytes_;
  bool a20_ = false;
  uint32_t mask_ = 0xFFFFF;
};

}  // namespace machine
