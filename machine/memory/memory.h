// The machine's RAM: conventional and upper memory, the HMA and the extended
// memory above it, in one flat host block; real-mode programs reach the first
// 1 MiB + 64 KiB by segment and offset, drivers the rest by linear address.
//
// Those first 1 MiB + 64 KiB are seen through a map of 4 KiB pages: each
// shows its own RAM, or a window onto other RAM (an expanded-memory page in
// the page frame), so that a window moves by setting a page's entry. An
// address below kSize goes through the map to its place in RAM, its offset
// into the block (offset()); everything here that takes a linear or a
// segment:offset address goes that way, as the CPU does.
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
      : bytes_(kOneMiB + std::clamp<uint32_t>(extended, kSize - kOneMiB, kMaxExtended)) {
    for (uint32_t p = 0; p < kPages; ++p) run_[p] = uint8_t(std::min(kPages - p, kMaxRun));
  }

  // Every byte of RAM, extended memory included.
  uint32_t size() const { return bytes_.size(); }
  static constexpr uint32_t kPageShift = 12, kPageBytes = 1u << kPageShift;
  static constexpr uint32_t kPages = kSize >> kPageShift;

  // Shows the RAM at `from` (an offset into the block) at the mapped address
  // `at`, n bytes, all multiples of 4 KiB: writes through either are seen at
  // both. alias(at, at, n) gives `at` its own memory back. False when the
  // range is not aligned, `at` not below kSize or `from` not inside RAM; then
  // nothing changed.
  bool alias(uint32_t at, uint32_t from, uint32_t n) {
    if ((at | from | n) % kPageBytes || uint64_t(at) + n > kSize || uint64_t(from) + n > size()) return false;
    for (uint32_t i = 0; i < n; i += kPageBytes) bias_[(at + i) >> kPageShift] = from - at;
    // The runs that reach the pages changed: from the last back to kMaxRun before the first.
    const uint32_t first = at >> kPageShift, last = (at + n) >> kPageShift;
    for (uint32_t p = std::min(last, kPages - 1) + 1; p-- > (first > kMaxRun ? first - kMaxRun : 0);)
      run_[p] = p + 1 < kPages && bias_[p + 1] == bias_[p] ? uint8_t(std::min(run_[p + 1] + 1u, kMaxRun)) : 1;
    return true;
  }
  // Where an address lies in RAM: below kSize through the map, above it as it is.
  uint32_t offset(uint32_t a) const { return a < kSize ? a + bias_[a >> kPageShift] : a; }
  // The map as the CPU reads it: the offset into RAM less the address, by page.
  const uint32_t* biases() const { return bias_; }
  // True when the n bytes at `a` (n >= 1) lie in one piece of RAM: below
  // kSize, where every page of them has the same window (known for up to
  // kMaxRun pages; more are taken as apart), or above it.
  bool contiguous(uint32_t a, uint32_t n) const {
    if (uint64_t(a) + n > size()) return false;
    if (a >= kSize) return true;
    if (uint64_t(a) + n > kSize) return false;
    return ((a + n - 1) >> kPageShift) - (a >> kPageShift) < run_[a >> kPageShift];
  }

  // With the A20 line off, addresses wrap at 1 MiB as on an 8086.
  bool a20() const { return a20_; }
  void set_a20(bool on) { a20_ = on; mask_ = on ? 0x1FFFFF : 0xFFFFF; }

  uint32_t linear(uint16_t seg, uint16_t off) const {
    return ((uint32_t(seg) << 4) + off) & mask_;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }

  // Linear block copies for drivers (block moves, XMS, EMS): false, and
  // nothing copied, unless all n bytes lie in RAM. A copy onto its own
  // source goes as memmove would.
  bool in_ram(uint64_t a, uint64_t n) const { return a + n <= size(); }
  bool copy(uint32_t to, uint32_t from, uint32_t n) {
    if (!in_ram(to, n) || !in_ram(from, n)) return false;
    if (n == 0) return true;
    if (contiguous(to, n) && contiguous(from, n)) {
      std::memmove(bytes_.get() + offset(to), bytes_.get() + offset(from), n);
      return true;
    }
    std::vector<uint8_t> through(n);  // windows: the pieces may overlap in any order
    read_linear(from, through.data(), n);
    write_linear(to, through.data(), n);
    return true;
  }
  // Linear block copies to and from the host, page by page; the n bytes must lie in RAM.
  void read_linear(uint32_t a, void* dst, uint32_t n) const {
    auto* to = static_cast<uint8_t*>(dst);
    pieces(a, n, [&](uint32_t at, uint32_t done, uint32_t k) { std::memcpy(to + done, bytes_.get() + at, k); });
  }
  void write_linear(uint32_t a, const void* src, uint32_t n) {
    auto* from = static_cast<const uint8_t*>(src);
    pieces(a, n, [&](uint32_t at, uint32_t done, uint32_t k) { std::memcpy(bytes_.get() + at, from + done, k); });
  }

  // Linear access; any address is folded into the machine's memory.
  uint8_t read8(uint32_t a) const { return bytes_[offset(fold(a))]; }
  void write8(uint32_t a, uint8_t v) { bytes_[offset(fold(a))] = v; }
  uint16_t read16(uint32_t a) const { return read8(a) | (read8(a + 1) << 8); }
  void write16(uint32_t a, uint16_t v) { write8(a, v & 0xFF); write8(a + 1, v >> 8); }

  // Segment:offset access; a word at offset FFFFh takes its high byte from
  // offset 0. Every seg:off lies below kSize, inside RAM: nothing to fold.
  uint8_t rb(uint16_t seg, uint16_t off) const { return bytes_[offset(linear(seg, off))]; }
  void wb(uint16_t seg, uint16_t off, uint8_t v) { bytes_[offset(linear(seg, off))] = v; }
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
  // True when the n bytes at seg:off lie in one piece of RAM from offset *a:
  // they wrap neither at the end of the segment nor of the address space,
  // and no window breaks them.
  bool flat(uint16_t seg, uint16_t off, size_t n, uint32_t* a) const {
    const uint32_t at = linear(seg, off);
    if (size_t(off) + n > 0x10000 || at + n > size_t(mask_) + 1 || at + n > kSize) return false;
    if (n && !contiguous(at, uint32_t(n))) return false;
    *a = offset(at);
    return true;
  }
  // Calls fn(offset, done, k) for each run of the n linear bytes at `a` that
  // lies in one piece of RAM, in order; `done` bytes came before it.
  template <class Fn>
  void pieces(uint32_t a, uint32_t n, Fn fn) const {
    for (uint32_t done = 0; done < n;) {
      const uint32_t at = a + done;
      uint32_t k = n - done;
      if (at < kSize) k = std::min(k, kPageBytes - (at & (kPageBytes - 1)));
      while (done + k < n && at + k < kSize && offset(at + k) == offset(at) + k)
        k += std::min(n - done - k, kPageBytes);
      fn(offset(at), done, k);
      done += k;
    }
  }

  RamBlock bytes_;
  bool a20_ = false;
  uint32_t mask_ = 0xFFFFF;
  // 0: the page shows its own RAM. It runs on to 2 MiB, as far as the CPU's
  // real-mode address mask reaches (a segment base left by protected mode).
  uint32_t bias_[0x200000 >> kPageShift] = {};
  // By page: how many pages from it on lie in one piece of RAM (kSize
  // bounds them; the pages above it are RAM as it is).
  static constexpr uint32_t kMaxRun = 32;
  uint8_t run_[kPages];

};

}  // namespace machine
