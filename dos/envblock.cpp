#include "dos/envblock.h"

#include <cstdlib>
#include <cstring>

#include "dos/dosmem.h"
#include "dos/farmem.h"
#include "dos/int86.h"
#include "dos/nls.h"
#include "dos/psp.h"
#include "dos/session_state.h"

EnvLibState env_lib_state;
SESSION_STATE(env_lib_state);

namespace {

constexpr size_t kMaxEntry = 32767;  // longest NAME=value string with its zero

// What one walk of a block finds out. A block is sound when its terminator,
// count word and appended strings all lie inside it.
struct Layout {
  uint16_t seg = 0;
  unsigned size = 0;  // bytes, from the block's MCB
  int end = -1;       // offset of the terminator, -1 when missing
  int used = -1;      // end + 3 + appended strings, -1 when they run past the block
  bool sound() const { return used >= 0; }
  unsigned room() const { return sound() ? size - unsigned(used) : 0; }
};

uint16_t resolve(uint16_t seg) { return seg ? seg : env_segment(); }

// Length of the string at off when it ends inside the block, else -1.
int string_len(const Layout& b, unsigned off) {
  if (off >= b.size) return -1;
  size_t len = dos::far_strnlen(b.seg, uint16_t(off), b.size - off);
  return len < b.size - off ? int(len) : -1;
}

// The block and its size only: enough for reading the variables.
Layout block(uint16_t seg) {
  Layout b;
  b.seg = resolve(seg);
  if (b.seg) b.size = dosmem_bytes(b.seg);
  return b;
}

Layout layout(uint16_t seg) {
  Layout b = block(seg);
  if (!b.seg) return b;
  unsigned off = 0;
  for (int len; (len = string_len(b, off)) > 0;) off += unsigned(len) + 1;
  if (string_len(b, off) != 0) return b;  // no terminator inside the block
  b.end = int(off);
  off += 3;
  if (off > b.size) return b;
  for (unsigned n = dos::peekw(b.seg, uint16_t(b.end + 1)); n > 0; --n) {
    int len = string_len(b, off);
    if (len < 0) return b;
    off += unsigned(len) + 1;
  }
  b.used = int(off);
  return b;
}

// Calls fn(offset, length) for each variable in storage order until it
// answers nonzero; stops at the terminator or at a string the block cuts off.
template <typename Fn>
int walk_entries(const Layout& b, Fn fn) {
  unsigned off = 0;
  for (int len; (len = string_len(b, off)) > 0; off += unsigned(len) + 1)
    if (int r = fn(uint16_t(off), unsigned(len))) return r;
  return 0;
}

// Whether off is where a variable starts (or, with `or_end`, the terminator).
bool entry_start(const Layout& b, int off, bool or_end) {
  if (off < 0 || off > b.end || (off == b.end && !or_end)) return false;
  if (off == b.end) return true;
  return walk_entries(b, [&](uint16_t at, unsigned) { return at < off ? 0 : at == off ? 1 : 2; }) == 1;
}

// Whether the entry at off is long enough for the name and has '=' behind it.
bool name_at(const Layout& b, uint16_t off, unsigned len, size_t n) {
  return len > n && dos::peekb(b.seg, uint16_t(off + n)) == '=';
}

// Moves everything from `from` up to the used size so that it starts at `to`,
// then writes name '=' value and its zero at `at`.
void move_and_write(const Layout& b, unsigned from, unsigned to, unsigned at, const char* name,
                    size_t c, const char* value, size_t v) {
  dos::far_move(b.seg, uint16_t(to), b.seg, uint16_t(from), unsigned(b.used) - from);
  dos::far_write(b.seg, uint16_t(at), name, c);
  dos::pokeb(b.seg, uint16_t(at + c), '=');
  dos::far_write(b.seg, uint16_t(at + c + 1), value, v + 1);
}

}  // namespace

uint16_t env_segment() { return dos::peekw(dos::shell_psp(), kPspEnvironment); }

int env_find(uint16_t seg, const char* name) {
  Layout b = block(seg);
  if (!name || !b.seg) return -1;
  size_t n = strlen(name);
  int found = walk_entries(b, [&](uint16_t off, unsigned len) {
    bool hit = name_at(b, off, len, n) && dos::far_memcmp(b.seg, off, name, n) == 0;
    return hit ? int(off) + 1 : 0;
  });
  return found - 1;
}

int env_match(uint16_t seg, char* name) {
  if (!name) return ENV_M_NULL;
  Layout b = block(seg);
  if (!b.seg) return ENV_M_NO_ENV;
  size_t n = strlen(name);
  int flags = 0, remembered = -1;
  walk_entries(b, [&](uint16_t off, unsigned len) {
    if (!name_at(b, off, len, n)) return 0;
    if (dos::far_memcmp(b.seg, off, name, n) == 0) {
      flags |= (flags & ENV_M_EXACT) ? ENV_M_EXACT_AGAIN : ENV_M_EXACT;
    } else if (nls_far_memicmp(b.seg, off, name, n) == 0) {
      if (flags == 0) remembered = off;
      flags |= (flags & ENV_M_CASE) ? ENV_M_CASE_AGAIN : ENV_M_CASE;
    }
    return 0;
  });
  if (!flags) return ENV_M_NOT_FOUND;
  if (!(flags & (ENV_M_EXACT | ENV_M_EXACT_AGAIN)) && remembered >= 0)
    dos::far_read(b.seg, uint16_t(remembered), name, n);  // take the stored spelling
  return flags;
}

char* env_dup_value(uint16_t seg, const char* name) {
  int off = env_find(seg, name);
  if (off < 0) return nullptr;
  return far_strdup(resolve(seg), uint16_t(off + strlen(name) + 1));
}

int env_for_each(uint16_t seg, env_visit fn, void* arg) {
  Layout b = block(seg);
  if (!b.seg || !fn) return -1;
  return walk_entries(b, [&](uint16_t off, unsigned) { return fn(arg, b.seg, off); });
}

int env_end(uint16_t seg) { return layout(seg).end; }
int env_used(uint16_t seg) { return layout(seg).used; }
unsigned env_room(uint16_t seg) { return layout(seg).room(); }

unsigned env_entry_size(uint16_t seg, uint16_t off) {
  Layout b = block(seg);
  if (!b.seg) return 0;
  int len = string_len(b, off);
  return len < 0 ? 0 : unsigned(len) + 1;
}

int env_insert(uint16_t seg, int off, const char* name, const char* value) {
  if (!name) return 3;
  Layout b = layout(seg);
  if (!b.seg) return 4;
  if (!value) return 0;
  if (!b.sound() || !entry_start(b, off, true)) return 1;
  size_t c = strlen(name), v = strlen(value), e = c + v + 2;
  if (e > kMaxEntry || e > b.room()) return 1;
  move_and_write(b, unsigned(off), unsigned(off + e), unsigned(off), name, c, value, v);
  return 0;
}

int env_replace(uint16_t seg, int off, const char* name, const char* value) {
  Layout b = layout(seg);
  if (!b.seg) return 4;
  if (!b.sound() || !entry_start(b, off, false)) return 1;
  if (!value) return env_remove_entry(b.seg, off);
  size_t kept = 0;  // length of a stored name that stays in front
  if (!name) {      // keep the stored name: rewrite from its '=' on
    unsigned len = unsigned(string_len(b, unsigned(off)));
    while (kept < len && dos::peekb(b.seg, uint16_t(off + kept)) != '=') ++kept;
    if (kept == len) return 3;
    off += int(kept);
    name = "";
  }
  size_t c = strlen(name), v = strlen(value), e = c + v + 2;
  size_t d = unsigned(string_len(b, unsigned(off))) + 1;
  if (kept + e > kMaxEntry) return 1;  // the whole entry, stored name included
  if (e > d && b.room() <= e - d) return 1;  // never fills the block to the last byte
  move_and_write(b, unsigned(off) + d, unsigned(off + e), unsigned(off), name, c, value, v);
  return 0;
}

int env_remove_entry(uint16_t seg, int off) {
  Layout b = layout(seg);
  if (!b.seg) return 4;
  if (!b.sound() || !entry_start(b, off, false)) return 1;
  unsigned from = unsigned(off) + unsigned(string_len(b, unsigned(off))) + 1;
  dos::far_move(b.seg, uint16_t(off), b.seg, uint16_t(from), unsigned(b.used) - from);
  return 0;
}

int env_update(uint16_t seg, const char* name, const char* value) {
  if (!name) return -1;
  seg = resolve(seg);
  if (!seg) return ENV_U_NO_ENV;
  int off = env_find(seg, name);
  if (off >= 0) return env_replace(seg, off, nullptr, value) == 0 ? ENV_U_REPLACED : ENV_U_NO_ROOM;
  if (!value) return ENV_U_NOT_FOUND;
  return env_insert(seg, env_end(seg), name, value) == 0 ? ENV_U_APPENDED : ENV_U_NO_ROOM;
}

unsigned env_string_count(uint16_t seg) {
  Layout b = layout(seg);
  return b.sound() ? dos::peekw(b.seg, uint16_t(b.end + 1)) : 0;
}

uint16_t env_appended_string(uint16_t seg, int n) {
  Layout b = layout(seg);
  if (!b.sound() || n < 0) return 0;
  // A count word of n or less holds no string number n.
  if (int16_t(dos::peekw(b.seg, uint16_t(b.end + 1))) <= n) return 0;
  unsigned off = unsigned(b.end) + 3;
  for (; n > 0; --n) off += unsigned(string_len(b, off)) + 1;
  return uint16_t(off);
}

uint16_t env_new_block(unsigned size) {
  uint16_t paras = bytes_to_paras(uint16_t(size > 0xFFFF ? 0xFFFF : size));
  uint16_t strategy;
  switch (env_flags & (ENV_FIRST_FIT | ENV_LAST_FIT)) {
    case ENV_FIRST_FIT: strategy = DM_FIRST_FIT; break;
    case ENV_LAST_FIT: strategy = DM_LAST_FIT; break;
    default: strategy = DM_BEST_FIT; break;
  }
  uint16_t seg = 0;
  if (env_flags & ENV_UMB_FIRST) seg = dosmem_alloc(paras, strategy | DM_UMB_ONLY);
  if (!seg) seg = dosmem_alloc(paras, strategy);
  if (seg) dos::pokew(seg, 0, 0), dos::pokew(seg, 2, 0);
  return seg;
}

uint16_t env_relocate(uint16_t seg, unsigned size) {
  uint16_t old_seg = resolve(seg);
  if (!old_seg) return 0;
  uint16_t new_seg = env_new_block(size);
  if (!new_seg) return 0;
  uint16_t old_bytes = dosmem_bytes(old_seg), new_bytes = dosmem_bytes(new_seg);
  dos::far_move(new_seg, 0, old_seg, 0, old_bytes < new_bytes ? old_bytes : new_bytes);
  env_release(old_seg);
  if (seg == 0) dos::pokew(dos::shell_psp(), kPspEnvironment, new_seg);
  return new_seg;
}

uint16_t env_set_size(uint16_t seg, unsigned size) {
  if (size == 0) {
    env_release(seg);
    return 0;
  }
  Layout b = layout(seg);
  if (size > 0xFFFF) size = 0xFFFF;
  if (size < b.size) {
    if (!b.sound()) return b.seg;  // no shrinking of a block whose end is unknown
    if (size < unsigned(b.used) && !(env_flags & ENV_SHRINK_BELOW_USED)) size = unsigned(b.used);
    dosmem_resize(b.seg, bytes_to_paras(uint16_t(size)));
    return b.seg;
  }
  if (size == b.size) return b.seg;
  if (dosmem_resize(b.seg, bytes_to_paras(uint16_t(size))) == 0) return b.seg;
  if (!(env_flags & ENV_RELOCATE)) return b.seg;
  if (b.seg) return env_relocate(seg, size);
  uint16_t fresh = env_new_block(size);
  if (seg == 0 && fresh) dos::pokew(dos::shell_psp(), kPspEnvironment, fresh);
  return fresh;
}

uint16_t env_grow(uint16_t seg, unsigned delta) {
  unsigned size = dosmem_bytes(resolve(seg)) + delta;
  return env_set_size(seg, size > 0xFFFF ? 0xFFFF : size);
}

void env_release(uint16_t seg) {
  seg = resolve(seg);
  if (!seg) return;
  dos::pokew(uint16_t(seg - 1), MCB_OWNER, dos::shell_psp());
  dosmem_free(seg);
  if (seg == env_segment()) dos::pokew(dos::shell_psp(), kPspEnvironment, 0);
}

char* far_strdup(uint16_t seg, uint16_t off) {
  size_t len = dos::far_strnlen(seg, off, 0x10000 - size_t(off));
  char* s = static_cast<char*>(malloc(len + 1));
  if (!s) return nullptr;
  dos::far_read(seg, off, s, len);
  s[len] = 0;
  return s;
}
