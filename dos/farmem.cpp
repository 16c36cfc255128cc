#include "dos/farmem.h"

#include <cstring>

#include "dos/int86.h"
#include "dos/machine_link.h"
#include "machine/machine.h"

namespace dos {

namespace {

// Host address of seg:off when the n bytes there are contiguous in the
// machine's memory (no A20 wrap); null otherwise.
uint8_t* host_span(uint16_t seg, uint16_t off, size_t n) {
  machine::Memory& mem = attached_machine()->mem();
  uint32_t lin = (uint32_t(seg) << 4) + off;
  uint32_t limit = mem.a20() ? machine::Memory::kSize : machine::Memory::kOneMiB;
  if (lin + n > limit) return nullptr;
  return mem.data() + lin;
}

}  // namespace

void far_move(uint16_t dst_seg, uint16_t dst, uint16_t src_seg, uint16_t src, size_t n) {
  if (n == 0) return;
  uint8_t* d = host_span(dst_seg, dst, n);
  uint8_t* s = host_span(src_seg, src, n);
  if (d && s) {
    memmove(d, s, n);
    return;
  }
  uint32_t dl = (uint32_t(dst_seg) << 4) + dst, sl = (uint32_t(src_seg) << 4) + src;
  if (dl > sl) {
    for (size_t i = n; i-- > 0;)
      pokeb(dst_seg, uint16_t(dst + i), peekb(src_seg, uint16_t(src + i)));
  } else {
    for (size_t i = 0; i < n; ++i)
      pokeb(dst_seg, uint16_t(dst + i), peekb(src_seg, uint16_t(src + i)));
  }
}

size_t far_strnlen(uint16_t seg, uint16_t off, size_t max) {
  if (const uint8_t* p = host_span(seg, off, max)) {
    const void* z = memchr(p, 0, max);
    return z ? size_t(static_cast<const uint8_t*>(z) - p) : max;
  }
  for (size_t i = 0; i < max; ++i)
    if (peekb(seg, uint16_t(off + i)) == 0) return i;
  return max;
}

int far_memcmp(uint16_t seg, uint16_t off, const char* s, size_t n) {
  if (const uint8_t* p = host_span(seg, off, n)) return memcmp(p, s, n);
  for (size_t i = 0; i < n; ++i) {
    int d = peekb(seg, uint16_t(off + i)) - static_cast<unsigned char>(s[i]);
    if (d) return d;
  }
  return 0;
}

}  // namespace dos
