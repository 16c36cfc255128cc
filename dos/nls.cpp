/*
 * Upper-cases characters and compares text by the case tables DOS supplies for the active country
 * and code page. Both go through one cached block, which nls_tables fills on demand, while lookup
 * reads the entries straight from machine memory. The cache holds far pointers, so it is loaded
 * again when the machine changes.
 */
#include "dos/nls.h"

#include "dos/dosapi.h"
#include "dos/int86.h"
#include "dos/session_state.h"

namespace {

struct NlsState {
  nls_block block;
  uint32_t loaded_for = 0;  // machine_serial() of the machine the far pointers point into
};
// Shared by every shell: the kernel hands all processes the same tables.
NlsState nls;
SHARED_STATE(nls);

nls_table load_table(uint8_t info_id) {
  nls_table t;
  dos::Regs r;
  r.set_ax(0x65, info_id);
  r.bx = 0xFFFF;  // active code page
  r.dx = 0xFFFF;  // active country
  r.cx = 50;
  r.es = dos::xfer_seg();
  r.di = kXferFree;
  dos::int21(r);
  if (r.carry()) return t;
  uint16_t off = dos::peekw(r.es, uint16_t(r.di + 1));
  uint16_t seg = dos::peekw(r.es, uint16_t(r.di + 3));
  uint16_t count = dos::peekw(seg, off);
  // Index by character code: a short table covers 80h upwards.
  uint32_t entries = (uint32_t(seg) << 4) + off + 2;
  // A table of up to 128 entries starts at code 80h, so its base moves back by 80h: entries at
  // linear 12345h give base 122C5h, stored as 122Ch:5, and code 80h reads the first entry.
  if (count <= 128) {
    if (entries < 0x80) return t;
    entries -= 0x80;
  }
  t.count = count;
  t.seg = uint16_t(entries >> 4);
  t.off = uint16_t(entries & 0xF);
  return t;
}

int lookup(const nls_table& t, int c) {
  c &= 0xFF;
  int plain = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  // Without a table, or for a code outside it, only a to z change.
  if (t.count == 0) return plain;
  if (t.count <= 128) {
    if (c < 0x80 || c >= 0x80 + t.count) return plain;
  } else if (c >= t.count) {
    return plain;
  }
  return dos::peekb(t.seg, uint16_t(t.off + c));
}

}  // namespace

const nls_block& nls_tables() {
  uint32_t m = dos::machine_serial();
  if (!nls.block.loaded || nls.loaded_for != m) {
    nls.block.upcase = load_table(0x02);
    nls.block.upcase_filename = load_table(0x04);
    // Set even when DOS gave no table, so a failed load is not retried at each call.
    nls.block.loaded = true;
    nls.loaded_for = m;
  }
  return nls.block;
}

int nls_upcase(int c) { return lookup(nls_tables().upcase, c); }
int nls_upcase_filename(int c) { return lookup(nls_tables().upcase_filename, c); }

int nls_memicmp(const char* a, const char* b, size_t n) {
  const nls_table& t = nls_tables().upcase;
  // A NUL does not end the comparison.
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (int d = lookup(t, x) - lookup(t, y)) return d;
  }
  return 0;
}

int nls_far_memicmp(uint16_t seg, uint16_t off, const char* b, size_t n) {
  const nls_table& t = nls_tables().upcase;
  for (size_t i = 0; i < n; ++i) {
    int x = dos::peekb(seg, uint16_t(off + i)), y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (int d = lookup(t, x) - lookup(t, y)) return d;
  }
  return 0;
}
