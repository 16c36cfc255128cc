#include "machine/memory/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace machine {
namespace {

// Block copies take one piece of host memory only where nothing wraps; at
// the end of a segment and at 1 MiB (A20 off) they wrap byte by byte.
TEST(MemoryTest, BlockCopiesWrapWhereRealModeWraps) {
  struct Case {
    uint16_t seg, off;
    bool a20;
    uint32_t first, second;  // linear addresses of byte 0 and byte 2
  } cases[] = {
      {0x1000, 0x0100, false, 0x10100, 0x10102},  // flat
      {0x1000, 0xFFFF, false, 0x1FFFF, 0x10001},  // wraps inside the segment
      {0xFFFF, 0x000F, false, 0xFFFFF, 0x00001},  // wraps at 1 MiB
      {0xFFFF, 0x000F, true, 0xFFFFF, 0x100001},  // goes on above 1 MiB
      {0xFFFF, 0xFFFE, true, 0x10FFEE, 0x0FFFF0},  // the top, wrapping in the segment
  };
  for (const Case& c : cases) {
    Memory m;
    m.set_a20(c.a20);
    const uint8_t in[3] = {1, 2, 3};
    m.write(c.seg, c.off, in, 3);
    EXPECT_EQ(m.read8(c.first), 1) << c.seg << ":" << c.off;
    EXPECT_EQ(m.read8(c.second), 3) << c.seg << ":" << c.off;
    uint8_t out[3] = {};
    m.read(c.seg, c.off, out, 3);
    EXPECT_EQ(std::string(out, out + 3), std::string(in, in + 3)) << c.seg << ":" << c.off;
  }
}

// A word takes its high byte from where the next offset lands.
TEST(MemoryTest, WordsWrapWhereRealModeWraps) {
  struct Case {
    uint16_t seg, off;
    bool a20;
    uint32_t low, high;
  } cases[] = {
      {0x1000, 0x0100, false, 0x10100, 0x10101},
      {0x1000, 0xFFFF, false, 0x1FFFF, 0x10000},
      {0xFFFF, 0x000F, false, 0xFFFFF, 0x00000},
      {0xFFFF, 0x000F, true, 0xFFFFF, 0x100000},
      {0xFFFF, 0xFFFF, true, 0x10FFEF, 0x0FFFF0},
  };
  for (const Case& c : cases) {
    Memory m;
    m.set_a20(c.a20);
    m.ww(c.seg, c.off, 0x1234);
    EXPECT_EQ(m.read8(c.low), 0x34) << c.seg << ":" << c.off;
    EXPECT_EQ(m.read8(c.high), 0x12) << c.seg << ":" << c.off;
    EXPECT_EQ(m.rw(c.seg, c.off), 0x1234) << c.seg << ":" << c.off;
  }
}

TEST(MemoryTest, AsciizStopsAtNulLimitAndSegmentEnd) {
  Memory m;
  m.write_asciiz(0x2000, 0x10, "NAME.TXT");
  bool ok = false;
  EXPECT_EQ(m.asciiz(0x2000, 0x10, 64, &ok), "NAME.TXT");
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.asciiz(0x2000, 0x10, 4, &ok), "NAME");  // no NUL within the limit
  EXPECT_FALSE(ok);
  m.write(0x2000, 0xFFFC, "ABCD", 4);  // runs into the end of the segment
  m.wb(0x2000, 0, 0);
  EXPECT_EQ(m.asciiz(0x2000, 0xFFFC, 64, &ok), "ABCD");
  EXPECT_FALSE(ok);
  m.set_a20(false);
  m.write(0xFFFF, 0x000E, "XY", 2);  // across 1 MiB: Y lands at 0
  m.wb(0, 1, 0);
  EXPECT_EQ(m.asciiz(0xFFFF, 0x000E, 64, &ok), "XY");
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace machine
