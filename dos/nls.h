// Country-dependent upper-casing: the tables that DOS supplies (INT 21h
// 6502h and 6504h), loaded once at first use.
#pragma once
#include <cstddef>
#include <cstdint>

// One DOS case table: `count` entries at seg:off, placed so that the
// character code indexes it directly. count 0: DOS supplied none.
struct nls_table {
  uint16_t count = 0;
  uint16_t seg = 0, off = 0;
};

struct nls_block {
  nls_table upcase;           // 6502h, for nls_upcase
  nls_table upcase_filename;  // 6504h, for nls_upcase_filename
  bool loaded = false;
};

// The table block, loaded at the first call.
const nls_block& nls_tables();
int nls_upcase(int c);
int nls_upcase_filename(int c);
// 0 when the first n characters agree after nls_upcase, else the difference
// of the first pair that does not.
int nls_memicmp(const char* a, const char* b, size_t n);
// The same with the first string in machine memory at seg:off.
int nls_far_memicmp(uint16_t seg, uint16_t off, const char* b, size_t n);
