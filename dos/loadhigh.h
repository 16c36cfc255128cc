// LOADHIGH (LH) and LOADFIX: run a program after steering the DOS allocator,
// into chosen upper-memory regions or above the first 64 KB. The blocks the
// program must not get are allocated for the run and freed afterwards;
// strategy and upper-memory link are put back in every case.
#pragma once
#include <cstdint>

// One memory region: 0 is conventional memory, then the stretches of upper
// memory in chain order.
struct umb_region {
  uint16_t start;     // first block header; 0 while a row is being opened
  uint16_t end;       // last paragraph
  uint16_t min_size;  // paragraphs; 0FFFFh = no minimum
  uint16_t allowed;   // 0: every free block of the region is blocked
};

constexpr int LH_MAX_REGIONS = 64;
constexpr int LH_MAX_BLOCKS = 256;

// The state of one run. It lives on the stack of lh_run, so that a program
// run this way may itself use LOADHIGH (through a secondary shell).
struct lh_state {
  umb_region umb_regions[LH_MAX_REGIONS];
  int region_count;
  uint16_t blocked_blocks[LH_MAX_BLOCKS];
  int blocked_count;
  int lh_loadfix;     // 1 for LOADFIX
  int lh_shrink;      // /S
  char* lh_region_list;  // the text of /L, or null
  int lh_high_first;  // load with strategy 80h rather than 0
  uint16_t lh_saved_link, lh_saved_strategy;
};

// 0, the program's exit code, or an error already reported: 2 file not
// found, 7 memory-block chain damaged, 8 out of memory, 87 syntax error,
// 0FFFEh an option error.
int lh_run(int loadfix, char* args);
int lh_scan_regions(lh_state* st);
void lh_report(int code);
