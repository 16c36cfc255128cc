/*
 * Block operations that take a direct pointer from far_span where there is one, and otherwise go
 * byte by byte through peekb and pokeb, with offsets cut to 16 bits.
 */
#include "dos/farmem.h"

#include <cstring>

#include "dos/int86.h"

namespace dos {

void far_move(uint16_t dst_seg, uint16_t dst, uint16_t src_seg, uint16_t src, size_t n) {
  if (n == 0) return;
  uint8_t* d = far_span(dst_seg, dst, n);
  uint8_t* s = far_span(src_seg, src, n);
  if (d && s) {
    memmove(d, s, n);
    return;
  }
  // Overlap is judged on linear addresses, since different pairs can name one byte: 1000:0010 and
  // 1001:0000 are both 10010h. A higher destination is copied from the end, so no source byte is
  // overwritten before it is read.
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
  if (const uint8_t* p = far_span(seg, off, max)) {
    const void* z = memchr(p, 0, max);
    return z ? size_t(static_cast<const uint8_t*>(z) - p) : max;
  }
  for (size_t i = 0; i < max; ++i)
    if (peekb(seg, uint16_t(off + i)) == 0) return i;
  return max;
}

int far_memcmp(uint16_t seg, uint16_t off, const char* s, size_t n) {
  if (const uint8_t* p = far_span(seg, off, n)) return memcmp(p, s, n);
  for (size_t i = 0; i < n; ++i) {
    int d = peekb(seg, uint16_t(off + i)) - static_cast<unsigned char>(s[i]);
    if (d) return d;
  }
  return 0;
}

}  // namespace dos
