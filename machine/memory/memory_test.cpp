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

// A window shows other RAM at its pages: every access by address goes there,
// one that runs across its edge byte by byte to both sides, and alias(at,
// at) gives the pages their own memory back.
TEST(MemoryTest, WindowsShowOtherRamToEveryAccess) {
  Memory m;
  uint8_t* ram = m.data();
  ASSERT_TRUE(m.alias(0xE1000, 0x200000, 0x2000));  // E1000h-E2FFFh
  m.write(0xE000, 0x0FFE, "ABCD", 4);                // across the window's first edge
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ram + 0xE0FFE), 2), "AB");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ram + 0x200000), 2), "CD");
  EXPECT_EQ(ram[0xE1000], 0);  // behind the window
  EXPECT_EQ(m.rw(0xE000, 0x0FFF), 'B' | 'C' << 8);
  EXPECT_EQ(m.read8(0xE2FFF), ram[0x201FFF]);
  m.ww(0xE000, 0x2FFF, 0x1234);  // across its last edge
  EXPECT_EQ(ram[0x201FFF], 0x34);
  EXPECT_EQ(ram[0xE3000], 0x12);
  m.copy(0xE0FFC, 0xE0FFE, 4);  // a linear move out of and into the window
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ram + 0xE0FFC), 4), "ABCD");
  uint8_t out[4];
  m.read_linear(0xE0FFE, out, 4);
  EXPECT_EQ(std::string(out, out + 4), "CDCD");
  EXPECT_EQ(m.asciiz(0xE000, 0x0FFC, 8), "ABCDCD");
  EXPECT_TRUE(m.contiguous(0xE1000, 0x2000));
  EXPECT_FALSE(m.contiguous(0xE0FFF, 2));
  EXPECT_TRUE(m.alias(0xE1000, 0xE1000, 0x2000));
  EXPECT_EQ(m.rw(0xE000, 0x0FFF), 'D');  // E1000h shows its own zero again
  EXPECT_TRUE(m.contiguous(0xD8000, 0x20000));
}

TEST(MemoryTest, WindowsOutsideTheMapOrUnalignedAreRefused) {
  Memory m;
  const uint32_t cases[][3] = {
      {0xE0800, 0x200000, 0x1000},       // not on a page
      {0xE0000, 0x200800, 0x1000},
      {0xE0000, 0x200000, 0x0800},
      {Memory::kSize, 0x200000, 0x1000},  // beyond the map
      {0xE0000, m.size(), 0x1000},        // beyond RAM
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(m.alias(c[0], c[1], c[2])) << std::hex << c[0] << " " << c[1] << " " << c[2];
    EXPECT_TRUE(m.contiguous(0xD8000, 0x20000));
  }
}

}  // namespace
}  // namespace machine
