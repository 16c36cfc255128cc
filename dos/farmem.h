// Block operations on machine memory for the shell's DOS libraries.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {

// Copies n bytes from seg:src to seg2:dst; correct when the ranges overlap.
// Offsets stay inside their segments (callers keep off + n <= 10000h).
void far_move(uint16_t dst_seg, uint16_t dst, uint16_t src_seg, uint16_t src, size_t n);
// Length of the string at seg:off, looking at most `max` bytes; `max` when
// no NUL comes within them.
size_t far_strnlen(uint16_t seg, uint16_t off, size_t max);
// Compares n bytes at seg:off with s; 0 when equal.
int far_memcmp(uint16_t seg, uint16_t off, const char* s, size_t n);

}  // namespace dos
