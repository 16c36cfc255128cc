// LOADHIGH, LH and LOADFIX.
#include "dos/loadhigh.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "batch/batch.h"
#include "dos/dosapi.h"
#include "dos/dosmem.h"
#include "dos/exec.h"
#include "dos/search.h"
#include "dos/session_state.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/shell.h"

namespace {

constexpr uint16_t kSystemOwner = 8;
constexpr uint16_t k64KLine = 0x1000;
constexpr int kOptionError = 0xFFFE;
constexpr int kSyntaxError = DOSERR_INVALID_PARAM;

// The run whose options are being scanned (callbacks get no pointer).
lh_state* scanning = nullptr;
SESSION_STATE(scanning);

bool is_system_block(const mcb& m) {
  return m.owner == kSystemOwner && m.name[0] == 'S' && m.name[1] == 'C';
}
bool is_header(const mcb& m) { return m.type == MCB_MIDDLE || m.type == MCB_LAST; }
// The header behind the block, or 0 when its size runs past the top of
// memory: a damaged chain, which would otherwise be walked in circles.
uint16_t after(uint16_t header, const mcb& m) {
  const uint32_t next = uint32_t(header) + m.size + 1;
  return next > 0xFFFF ? 0 : uint16_t(next);
}

int lh_option(char* optstr, int letter, int sign, char* value, int) {
  if (letter == 'L') return optval_string(optstr, sign, value, &scanning->lh_region_list);
  if (letter == 'S') return optval_bool(optstr, sign, value, &scanning->lh_shrink);
  err_invalid_switch(optstr);
  return 1;
}

int lh_init(lh_state* st) {
  st->blocked_count = 0;
  st->lh_high_first = 1;
  st->lh_saved_link = swap_umb_link(1);
  st->lh_saved_strategy = swap_strategy(DM_FIRST_FIT);
  return lh_scan_regions(st);
}

// A decimal number with an optional sign; false when no digit follows.
bool read_number(const char** s, long* out) {
  const char* p = *s;
  bool minus = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    if (v < 1000000) v = v * 10 + (*p - '0');
    ++p;
  }
  *out = minus ? -v : v;
  *s = p;
  return true;
}

// The /L list: region[,minsize] entries separated by ';'.
int read_region_list(lh_state* st) {
  for (int i = 1; i < st->region_count; ++i) st->umb_regions[i].allowed = 0;
  bool first = true;
  const char* p = st->lh_region_list;
  for (;;) {
    long region = 0, bytes = -1;
    if (!read_number(&p, &region)) return kSyntaxError;
    if (*p == ',') {
      ++p;
      if (!read_number(&p, &bytes)) return kSyntaxError;
    }
    if (region < 0 || region >= st->region_count) {
      show_message(M34_ILLEGAL_REGION, int(region));
    } else {
      if (first && region == 0) st->lh_high_first = 0;
      first = false;
      umb_region& row = st->umb_regions[region];
      long paras = (bytes + 15) / 16;
      row.min_size = bytes == -1 ? 0xFFFF : uint16_t(paras > 0xFFFE ? 0xFFFE : paras < 0 ? 0 : paras);
      row.allowed = 1;
    }
    if (*p == 0) return 0;
    if (*p != ';') return kSyntaxError;
    ++p;
  }
}

int lh_parse_args(lh_state* st, char* args, char** name, char** rest) {
  st->lh_shrink = 0;
  st->lh_region_list = nullptr;
  scanning = st;
  char* p = args;
  int status = read_leading_options(&p, st->lh_loadfix ? nullptr : lh_option, 0);
  scanning = nullptr;
  if (status != 0) return kOptionError;
  if (st->lh_region_list) {
    if (int e = read_region_list(st)) return e;
  }
  p = skip_separators(p);
  if (!*p || (st->lh_shrink && !st->lh_region_list)) return kSyntaxError;
  char* end = word_end(p);
  *name = copy_unquoted(p, end);
  if (!*name) return DOSERR_NO_MEMORY;
  *rest = skip_separators(end);
  return 0;
}

// Takes the free block at `header` whole; its segment, or 0 when DOS put it
// elsewhere (the chain is not what it seemed).
uint16_t take_block(uint16_t header, const mcb& m) {
  uint16_t seg = raw_alloc(m.size);
  if (seg == uint16_t(header + 1)) return seg;
  if (seg) raw_free(seg);
  return 0;
}

bool block(lh_state* st, uint16_t seg) {
  if (st->blocked_count == LH_MAX_BLOCKS) return false;
  st->blocked_blocks[st->blocked_count++] = seg;
  return true;
}

int lh_block_for_loadhigh(lh_state* st) {
  swap_umb_link(1);
  swap_strategy(DM_FIRST_FIT);
  uint16_t release[LH_MAX_BLOCKS];
  int released = 0;
  raw_alloc(0xFFFF);  // fails, but makes DOS join neighbouring free blocks
  int result = 0;
  for (int i = 0; i < st->region_count && result == 0; ++i) {
    const umb_region& row = st->umb_regions[i];
    const int blocked_here = st->blocked_count;
    bool found = false;  // a block of at least the minimum has been met
    for (uint16_t h = row.start; h != 0 && h < row.end;) {
      mcb m = mcb_read(h);
      if (!is_header(m)) {
        result = DOSERR_MCB_DAMAGED;
        break;
      }
      if (m.owner == 0) {
        uint16_t seg = take_block(h, m);
        if (!seg) {
          result = DOSERR_MCB_DAMAGED;
          break;
        }
        bool keep;  // released for the program
        if (!row.allowed) keep = false;
        else if (row.min_size == 0xFFFF) keep = true;
        else if (st->lh_shrink) keep = !found && m.size >= row.min_size;
        else keep = found || m.size >= row.min_size;
        if (keep && !found && row.min_size != 0xFFFF) {
          found = true;
          if (st->lh_shrink) {
            // Read back: the free rest is now the next block, even when
            // this one was the last.
            raw_resize(seg, row.min_size);
            m = mcb_read(h);
          } else {  // the smaller blocks met before it are the program's too
            while (st->blocked_count > blocked_here && released < LH_MAX_BLOCKS)
              release[released++] = st->blocked_blocks[--st->blocked_count];
          }
        }
        bool stored = keep ? released < LH_MAX_BLOCKS : block(st, seg);
        if (keep && stored) release[released++] = seg;
        if (!stored) {
          raw_free(seg);
          result = DOSERR_NO_MEMORY;
          break;
        }
      }
      if (m.type == MCB_LAST) break;
      h = after(h, m);
      if (!h) result = DOSERR_MCB_DAMAGED;
    }
  }
  for (int i = 0; i < released; ++i) raw_free(release[i]);
  if (result == 0) swap_strategy(st->lh_high_first ? DM_UMB_FIRST : DM_FIRST_FIT);
  return result;
}

int lh_block_for_loadfix(lh_state* st) {
  swap_strategy(DM_FIRST_FIT);
  for (uint16_t h = st->umb_regions[0].start; h < k64KLine;) {
    mcb m = mcb_read(h);
    if (!is_header(m)) return DOSERR_MCB_DAMAGED;
    if (m.owner == 0) {
      uint16_t seg = take_block(h, m);
      if (!seg) return DOSERR_MCB_DAMAGED;
      if (!block(st, seg)) {
        raw_free(seg);
        return DOSERR_NO_MEMORY;
      }
      if (uint32_t(seg) + m.size > k64KLine) {
        raw_resize(seg, uint16_t(k64KLine - seg));
        m = mcb_read(h);
      }
    }
    if (m.type == MCB_LAST) break;
    h = after(h, m);
    if (!h) return DOSERR_MCB_DAMAGED;
  }
  return 0;
}

void lh_cleanup(lh_state* st) {
  for (int i = 0; i < st->blocked_count; ++i) raw_free(st->blocked_blocks[i]);
  st->blocked_count = 0;
  free(st->lh_region_list);
  st->lh_region_list = nullptr;
  swap_umb_link(st->lh_saved_link);
  swap_strategy(st->lh_saved_strategy);
}

bool is_batch_file(const char* path) {
  const char* dot = strrchr(path, '.');
  return dot && strcasecmp(dot, ".bat") == 0;
}

}  // namespace

int lh_scan_regions(lh_state* st) {
  umb_region* rows = st->umb_regions;
  for (int i = 0; i < LH_MAX_REGIONS; ++i) rows[i] = {0, 0, 0xFFFF, 1};
  st->region_count = 0;
  // Conventional memory: the chain with the link off, to its last block.
  const uint16_t link = swap_umb_link(0);
  uint16_t h = arena_first();
  rows[0].start = h;
  mcb m = mcb_read(h);
  while (m.type == MCB_MIDDLE && (h = after(h, m)) != 0) m = mcb_read(h);
  if (!h || m.type != MCB_LAST) {
    swap_umb_link(link);
    return DOSERR_MCB_DAMAGED;
  }
  rows[0].end = is_system_block(m) ? uint16_t(h - 1) : uint16_t(h + m.size);
  int closed = 1;
  int open = 1;  // the row being filled
  swap_umb_link(1);
  m = mcb_read(h);
  int result = 0;
  if (m.type != MCB_LAST) {
    h = after(h, m);
    for (;;) {
      m = h ? mcb_read(h) : mcb{};
      if (!is_header(m)) {
        result = DOSERR_MCB_DAMAGED;
        break;
      }
      mcb front = mcb_read(uint16_t(h - 1));
      if (is_system_block(m)) {
        if (open < LH_MAX_REGIONS && rows[open].start) {
          rows[open].end = uint16_t(h - 1);
          closed = ++open;
        }
      } else if (is_header(front) && memcmp(front.name, "UMB     ", 8) == 0) {
        if (open < LH_MAX_REGIONS) {
          rows[open].start = front.owner;
          rows[open].end = uint16_t(front.owner + front.size - 1 - (front.type == MCB_MIDDLE));
          closed = ++open;
        }
        if (front.type == MCB_LAST) break;
        const uint32_t next = uint32_t(h) - 1 + front.size;
        h = next > h && next <= 0xFFFF ? uint16_t(next) : 0;
        continue;
      } else if (open < LH_MAX_REGIONS && !rows[open].start) {
        rows[open].start = h;
      }
      if (m.type == MCB_LAST) {
        if (open < LH_MAX_REGIONS && rows[open].start) {
          rows[open].end = uint16_t(h + m.size);
          closed = ++open;
        }
        break;
      }
      h = after(h, m);
    }
  }
  swap_umb_link(link);
  st->region_count = closed;
  return result;
}

namespace {

// Parses, blocks and runs; *ran when the program started.
int lh_start(lh_state* st, char* args, bool* ran) {
  char* raw_name = nullptr;
  char* rest = nullptr;
  if (int e = lh_parse_args(st, args, &raw_name, &rest)) return e;
  HeapString name = heap_string(raw_name);
  // A pattern names no program: it would find any file and run it as one.
  if (strpbrk(name.get(), "?*")) return DOSERR_FILE_NOT_FOUND;
  char* found = find_which(name.get());
  if (!found) return DOSERR_FILE_NOT_FOUND;
  if (is_batch_file(found)) {
    // A batch file has no image to place: it runs as from the command line.
    batch(found, name.get(), rest);
    return 0;
  }
  // The catalogue goes first: freed after the blocking, its block would
  // be a hole that the program could land in.
  if (!msg_resident) free_messages();
  int result = st->lh_loadfix ? lh_block_for_loadfix(st) : lh_block_for_loadhigh(st);
  if (result != 0) return result;
  result = exec(found, rest, 0);
  *ran = exec_start_error() == 0;
  last_exit_code = uint16_t(result);  // as for a program run directly
  return result;
}

}  // namespace

int lh_run(int loadfix, char* args) {
  lh_state st{};
  st.lh_loadfix = loadfix;
  bool ran = false;
  int result;
  // Blocks, region list, link and strategy come back also when an Abort
  // unwinds the program's start. (Not from a destructor: the clean-up makes
  // DOS calls, and one of them may end in a power-off.)
  try {
    result = lh_init(&st);
    if (result == 0) result = lh_start(&st, args, &ran);
  } catch (...) {
    lh_cleanup(&st);
    throw;
  }
  lh_cleanup(&st);
  if (result != 0 && !ran) lh_report(result);
  return result;
}

void lh_report(int code) {
  switch (code) {
    case DOSERR_FILE_NOT_FOUND: show_message(M12_FILE_NOT_FOUND); break;
    case DOSERR_MCB_DAMAGED: show_message(M32_MCB_CHAIN_CORRUPT); break;
    case DOSERR_NO_MEMORY: show_message(M17_OUT_OF_MEMORY); break;
    case kSyntaxError: show_message(M26_SYNTAX_ERROR); break;
    case kOptionError: break;
    default: show_message(M33_UNDEFINED_ERROR, code); break;
  }
}

int builtin::loadhigh(char* args) { return lh_run(0, args); }
int builtin::loadfix(char* args) { return lh_run(1, args); }
