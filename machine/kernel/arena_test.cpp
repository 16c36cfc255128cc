#include "machine/kernel/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/kernel_calls.h"

namespace machine {
namespace {

using tessera_testing::Dos;

struct Block {
  uint16_t header;
  char type;
  uint16_t owner;
  uint16_t size;
  std::string name;
};

// The chain as a walker sees it from the List of Lists.
std::vector<Block> walk(Dos& d) {
  std::vector<Block> out;
  for (uint16_t h = d.first_mcb();;) {
    Mcb m = d.mcb(h);
    out.push_back({h, char(m.type()), m.owner(), m.size(), m.name()});
    if (!m.valid() || m.last() || out.size() > 100) break;
    h = m.next();
  }
  return out;
}

TEST(Arena, DefaultLayoutEndsConventionalMemoryWithLinkBlock) {
  Dos d;
  std::vector<Block> low = walk(d);
  ASSERT_EQ(low.size(), 2u);
  EXPECT_EQ(low[0].header, Arena::kFirstMcb);
  EXPECT_EQ(low[0].owner, 0);
  EXPECT_EQ(low[1].header, 0x9FFF);
  EXPECT_EQ(low[1].type, 'Z');
  EXPECT_EQ(low[1].owner, 8);
  EXPECT_EQ(low[1].name, "SC");

  ASSERT_FALSE(d.call(0x5803, 1).carry());
  EXPECT_EQ(d.call(0x5802).al(), 1);
  std::vector<Block> all = walk(d);
  // conventional, link, region 1, separator, region 2
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1].type, 'M');
  EXPECT_EQ(all[2].header, 0xC800);
  EXPECT_EQ(all[3].owner, 8);
  EXPECT_EQ(all[3].name, "SC");
  EXPECT_EQ(all[4].header, 0xD800);
  EXPECT_EQ(all[4].type, 'Z');
  EXPECT_EQ(all[4].header + all[4].size + 1, 0xE000);  // the EMS page frame takes E000-F000

  ASSERT_FALSE(d.call(0x5803, 0).carry());
  EXPECT_EQ(d.mcb(0x9FFF).type(), 'Z');
}

TEST(Arena, LauncherChoosesRegions) {
  Dos d;
  std::string err;
  EXPECT_FALSE(d.k().set_upper_memory({{0xD000, 0xD800}, {0xC800, 0xD000}}, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(d.k().set_upper_memory({{0x9000, 0xA800}}, &err));
  ASSERT_TRUE(d.k().set_upper_memory({}, &err));
  std::vector<Block> low = walk(d);
  ASSERT_EQ(low.size(), 1u);
  EXPECT_EQ(low[0].type, 'Z');
  EXPECT_EQ(low[0].header + low[0].size + 1, 0xA000);
  // Without upper memory the link calls fail.
  EXPECT_TRUE(d.call(0x5802).carry());
  EXPECT_TRUE(d.call(0x5803, 1).carry());

  ASSERT_TRUE(d.k().set_upper_memory({{0xE000, 0xE800}}, &err));
  d.call(0x5803, 1);
  std::vector<Block> all = walk(d);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].header, 0xE000);
  EXPECT_EQ(d.mem().rw(0x0070, 0x26 + 0x66), 0x9FFF);
}

// Where 48h puts a block of 0x100 paragraphs under each strategy and link state.
TEST(Arena, StrategiesPlaceBlocks) {
  struct Case {
    uint16_t strategy;
    bool link;
    uint16_t paras;
    uint16_t lo, hi;  // the block's segment lies in [lo, hi)
  } cases[] = {
      {0x00, false, 0x100, 0x0201, 0x0202},  // first fit: bottom
      {0x02, false, 0x100, 0x9EFF, 0x9F00},  // last fit: top of conventional memory
      {0x40, false, 0x100, 0x0201, 0x0202},  // upper-memory bits need the link
      {0x40, true, 0x100, 0xC801, 0xC802},   // upper memory only
      {0x42, true, 0x100, 0xDF00, 0xDF01},   // upper memory, last fit
      {0x80, true, 0x100, 0xC801, 0xC802},   // upper memory first
      {0x80, true, 0x3000, 0x0201, 0x0202},  // ...then conventional memory
      {0x02, true, 0x100, 0xDF00, 0xDF01},   // linked last fit reaches upper memory
  };
  for (const Case& c : cases) {
    Dos d;
    d.call(0x5803, c.link);
    ASSERT_FALSE(d.call(0x5801, c.strategy).carry());
    Regs r = d.call(0x4800, c.paras);
    ASSERT_FALSE(r.carry()) << std::hex << c.strategy;
    EXPECT_GE(r.ax, c.lo) << std::hex << c.strategy << " " << c.paras;
    EXPECT_LT(r.ax, c.hi) << std::hex << c.strategy << " " << c.paras;
    EXPECT_EQ(d.mcb(uint16_t(r.ax - 1)).size(), c.paras);
    EXPECT_EQ(d.call(0x5800).ax, c.strategy);
  }
}

TEST(Arena, BestFitTakesSmallestHole) {
  Dos d;
  uint16_t a = d.call(0x4800, 0x40).ax;
  d.call(0x4800, 1);
  uint16_t b = d.call(0x4800, 0x10).ax;
  d.call(0x4800, 1);
  d.call(0x4900, 0, 0, 0, a);
  d.call(0x4900, 0, 0, 0, b);
  d.call(0x5801, 1);
  EXPECT_EQ(d.call(0x4800, 0x10).ax, b);
  EXPECT_EQ(d.call(0x4800, 0x20).ax, a);
}

TEST(Arena, FailuresReportLargestBlock) {
  Dos d;
  Regs r = d.call(0x4800, 0xFFFF);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, 0x9FFF - 0x0200 - 1);

  d.call(0x5803, 1);
  d.call(0x5801, 0x40);
  r = d.call(0x4800, 0x2000);
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, 0xE000 - 0xD800 - 1);  // the upper region below the page frame

  // Bad blocks for 49h and 4Ah.
  Dos e;
  uint16_t seg = e.call(0x4800, 0x20).ax;
  for (uint16_t bad : {uint16_t(0), uint16_t(0x1234), uint16_t(seg + 1), uint16_t(0xFFFF),
                       uint16_t(0x9FFF + 1)}) {
    r = e.call(0x4900, 0, 0, 0, bad);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 9) << std::hex << bad;
    r = e.call(0x4A00, 0x10, 0, 0, bad);
    EXPECT_EQ(r.ax, 9) << std::hex << bad;
  }
  EXPECT_EQ(e.call(0x5801, 3).ax, 1);
  EXPECT_EQ(e.call(0x5801, 0x102).ax, 1);
  EXPECT_EQ(e.call(0x5803, 2).ax, 1);
  EXPECT_EQ(e.call(0x5804).ax, 1);
}

TEST(Arena, ResizeGrowsIntoFreeNeighboursAndShrinks) {
  Dos d;
  uint16_t a = d.call(0x4800, 0x10).ax;
  uint16_t b = d.call(0x4800, 0x10).ax;
  uint16_t c = d.call(0x4800, 0x10).ax;
  // Grow a: b is in use, so a can only keep its size.
  Regs r = d.call(0x4A00, 0x20, 0, 0, a);
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, 0x10);
  EXPECT_EQ(d.mcb(uint16_t(a - 1)).size(), 0x10);
  d.call(0x4900, 0, 0, 0, b);
  EXPECT_FALSE(d.call(0x4A00, 0x21, 0, 0, a).carry());  // all of b and its header
  EXPECT_EQ(d.mcb(uint16_t(a - 1)).next(), c - 1);
  // Shrinking leaves a free block behind that the next allocation finds.
  EXPECT_FALSE(d.call(0x4A00, 0x08, 0, 0, a).carry());
  EXPECT_EQ(d.call(0x4800, 0x18).ax, a + 9);
  // Growing the last block past the top of memory tells how far it can go.
  r = d.call(0x4A00, 0xFFFF, 0, 0, c);
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, 0x9FFF - (c - 1) - 1);
}

TEST(Arena, SystemBlocksCannotBeFreed) {
  Dos d;
  d.call(0x5803, 1);
  EXPECT_EQ(d.call(0x4900, 0, 0, 0, 0xA000).ax, 9);
  EXPECT_EQ(d.call(0x4A00, 1, 0, 0, 0xA000).ax, 9);
  EXPECT_EQ(d.mcb(0x9FFF).owner(), 8);
}

TEST(Arena, DamagedChainGivesError7) {
  Dos d;
  uint16_t a = d.call(0x4800, 0x10).ax;
  uint16_t b = d.call(0x4800, 0x10).ax;
  d.mem().wb(uint16_t(b - 1), 0, 0);  // the second header is trashed
  EXPECT_EQ(d.call(0x4800, 0x10).ax, 7);
  EXPECT_EQ(d.call(0x4900, 0, 0, 0, b).ax, 7);
  EXPECT_EQ(d.call(0x4A00, 0x20, 0, 0, a).ax, 7);
  EXPECT_FALSE(d.call(0x4900, 0, 0, 0, a).carry());  // the block in front is still fine

  Dos e;  // a size that runs past the end of memory
  uint16_t c = e.call(0x4800, 0x10).ax;
  e.mcb(uint16_t(c - 1)).set_size(0xFFF0);
  EXPECT_EQ(e.call(0x4800, 0x10).ax, 7);
  EXPECT_EQ(e.call(0x4900, 0, 0, 0, 0xC801).ax, 7);
}

}  // namespace
}  // namespace machine
