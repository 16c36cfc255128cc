/*
 * Checks the DOS memory block calls by return value, by the control block headers they leave, by
 * DOS's strategy and link settings, and by how far dos::call_count moves. Tests that reach DOS
 * memory build a ShellMachine of their own first, so nothing carries over between them. settings()
 * makes DOS calls itself and must stay outside any stretch whose calls are counted.
 */
#include "dos/dosmem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dos/int86.h"
#include "testing/shell_machine.h"

namespace {

using tessera_testing::ShellMachine;

struct MemorySettings {
  uint16_t strategy, link;
};

// Asks DOS directly instead of through the swap functions, so reading changes neither setting. The
// strategy comes back in AX, the link state in AL alone.
MemorySettings settings() {
  dos::Regs r;
  r.ax = 0x5800;
  dos::int21(r);
  uint16_t strategy = r.ax;
  r = {};
  r.ax = 0x5802;
  dos::int21(r);
  return {strategy, r.al()};
}

void set_settings(MemorySettings s) {
  swap_strategy(s.strategy);
  swap_umb_link(s.link);
}

TEST(Dosmem, ZeroParagraphsMakesNoDosCall) {
  ShellMachine sm;
  uint64_t calls = dos::call_count();
  EXPECT_EQ(dosmem_alloc(0, DM_UMB_FIRST | DM_LAST_FIT), 0);
  EXPECT_EQ(dos::call_count(), calls);
}

TEST(Dosmem, AllocLeavesStrategyAndLinkAsFound) {
  ShellMachine sm;
  // The starting strategies all differ from the requested mode, and the link starts both off and
  // on, so a setting left behind by the allocation shows up.
  const MemorySettings before[] = {{DM_FIRST_FIT, 0}, {DM_LAST_FIT, 1}, {DM_BEST_FIT, 0}};
  for (MemorySettings s : before) {
    // 10h paragraphs can be had and FFFFh cannot, so the settings are checked after success and
    // after failure.
    for (uint16_t paras : {uint16_t(0x10), uint16_t(0xFFFF)}) {
      set_settings(s);
      uint16_t seg = dosmem_alloc(paras, DM_UMB_FIRST | DM_LAST_FIT);
      EXPECT_EQ(seg != 0, paras == 0x10) << paras;
      MemorySettings after = settings();
      EXPECT_EQ(after.strategy, s.strategy) << paras;
      EXPECT_EQ(after.link, s.link) << paras;
      if (seg) dosmem_free(seg);
    }
  }
}

TEST(Dosmem, UpperMemoryFirstGoesHighWhenThereIsUpperMemory) {
  ShellMachine sm;
  // 17542 bytes are 1096.4 paragraphs, rounded up to 1097. Segment A000h is the 640 KB line where
  // upper memory begins.
  uint16_t seg = dosmem_alloc(bytes_to_paras(17542), DM_UMB_FIRST | DM_LAST_FIT);
  EXPECT_GE(seg, 0xA000);
}

TEST(Dosmem, UpperMemoryRequestWithoutUpperMemoryIsConventional) {
  ShellMachine::Options o;
  o.upper_memory = false;
  ShellMachine sm(o);
  // Even DM_UMB_ONLY has to yield a conventional block here instead of failing.
  for (uint16_t mode : {uint16_t(DM_UMB_FIRST | DM_LAST_FIT), uint16_t(DM_UMB_ONLY)}) {
    uint16_t seg = dosmem_alloc(0x40, mode);
    EXPECT_NE(seg, 0) << mode;
    EXPECT_LT(seg, 0xA000) << mode;
    EXPECT_EQ(settings().strategy, DM_FIRST_FIT);
  }
}

TEST(Dosmem, NewBlockCarriesTheShellsNameByteForByte) {
  ShellMachine sm;
  // The zero in third place would end a string copy early; the bytes behind it prove that all
  // eight are carried over.
  const uint8_t name[8] = {'A', 'B', 0, 'x', 'y', 0x7F, 1, ' '};
  dos::far_write(uint16_t(sm.psp - 1), MCB_NAME, name, sizeof name);
  uint16_t seg = dosmem_alloc(4, DM_FIRST_FIT);
  ASSERT_NE(seg, 0);
  mcb block = mcb_read(uint16_t(seg - 1));
  EXPECT_EQ(std::memcmp(block.name, name, 8), 0);
  EXPECT_EQ(block.owner, sm.psp);
  EXPECT_EQ(block.size, 4);
}

TEST(Dosmem, BytesOfABlock) {
  ShellMachine sm;
  // 0FFFh paragraphs are FFF0h bytes, the largest exact answer. 1000h would be 10000h, which no
  // longer fits 16 bits and is reported as FFFFh.
  const struct {
    uint16_t paras, bytes;
  } cases[] = {{0, 0}, {1, 16}, {0x0FFF, 0xFFF0}, {0x1000, 0xFFFF}, {0xFFFF, 0xFFFF}};
  const uint16_t fake = 0x8000;  // a header in free memory, written by hand
  for (auto c : cases) {
    dos::pokew(uint16_t(fake - 1), MCB_SIZE, c.paras);
    EXPECT_EQ(dosmem_bytes(fake), c.bytes) << c.paras;
  }
  EXPECT_EQ(dosmem_bytes(0), 0);
}

TEST(Dosmem, BytesToParagraphsRoundsUp) {
  // For 65535, adding 15 in 16 bits would wrap to 14 and give 0 paragraphs instead of 4096.
  const uint16_t cases[][2] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {17542, 1097}, {65535, 4096}};
  for (auto& c : cases) EXPECT_EQ(bytes_to_paras(c[0]), c[1]) << c[0];
}

TEST(Dosmem, ResizeToTheSameSizeMakesNoDosCall) {
  ShellMachine sm;
  uint16_t seg = dosmem_alloc(0x20, DM_FIRST_FIT);
  ASSERT_NE(seg, 0);
  uint64_t calls = dos::call_count();
  EXPECT_EQ(dosmem_resize(seg, 0x20), 0);
  EXPECT_EQ(dos::call_count(), calls);
  EXPECT_EQ(dosmem_resize(seg, 0x10), 0);
  EXPECT_EQ(dosmem_bytes(seg), 0x100);
  EXPECT_GT(dos::call_count(), calls);
  EXPECT_EQ(dosmem_resize(0, 0x10), 1);
  EXPECT_EQ(dosmem_resize(seg, 0xF000), 1);  // no room to grow that far
}

// dosmem_bytes answers FFFFh for 1000h paragraphs and for anything larger, so that figure cannot
// show that the size is unchanged.
TEST(Dosmem, ResizeOfA64KBlockAlwaysAsksDos) {
  ShellMachine sm;
  uint16_t seg = dosmem_alloc(0x1000, DM_FIRST_FIT);
  ASSERT_NE(seg, 0);
  uint64_t calls = dos::call_count();
  EXPECT_EQ(dosmem_resize(seg, 0x1000), 0);
  EXPECT_EQ(dos::call_count(), calls + 1);
}

TEST(Dosmem, WalkStopsAtADamagedHeader) {
  ShellMachine sm;
  uint16_t first = arena_first();
  // A header takes one paragraph and its block follows: a header at 0200h with size 10h puts the
  // next one at 0211h.
  uint16_t second = uint16_t(first + mcb_read(first).size + 1);
  // The second header's type broken, or a first size that runs past the top.
  const struct {
    uint16_t seg, off, value;
    // The type is a single byte with the owner right behind it, so writing it as a word would
    // change the owner too.
    bool word;
  } damages[] = {{second, MCB_TYPE, 0, false}, {first, MCB_SIZE, 0xFFFF, true}};
  // The chain is repaired before the expectations run, so the second case starts from sound
  // memory. A first size of FFFFh plus 1 wraps to 0 in 16 bits, which would lead an unchecked walk
  // back to the same header forever.
  for (auto d : damages) {
    uint16_t saved = d.word ? dos::peekw(d.seg, d.off) : dos::peekb(d.seg, d.off);
    if (d.word) dos::pokew(d.seg, d.off, d.value);
    else dos::pokeb(d.seg, d.off, uint8_t(d.value));
    int visits = 0;
    uint16_t result = arena_walk(
        [](void* arg, uint16_t) -> uint16_t {
          ++*static_cast<int*>(arg);
          return 0;
        },
        &visits);
    if (d.word) dos::pokew(d.seg, d.off, saved);
    else dos::pokeb(d.seg, d.off, uint8_t(saved));
    EXPECT_EQ(result, 0xFFFF) << d.off;
    EXPECT_EQ(visits, 1) << d.off;
  }
}

TEST(Dosmem, WalkEndsAtTheLastBlockAndLeavesTheLinkOff) {
  ShellMachine sm;
  // With the link off beforehand, the walk must reach upper memory by itself and still leave the
  // link off.
  swap_umb_link(0);
  uint16_t last = 0;
  EXPECT_EQ(arena_walk(
                [](void* arg, uint16_t header) -> uint16_t {
                  *static_cast<uint16_t*>(arg) = header;
                  return 0;
                },
                &last),
            0);
  EXPECT_GE(last, 0xA000);  // the walk went on into upper memory
  EXPECT_EQ(mcb_read(last).type, MCB_LAST);
  EXPECT_EQ(settings().link, 0);
}

TEST(Dosmem, ContainsFindsOnlyRealHeaders) {
  ShellMachine sm;
  EXPECT_EQ(arena_contains(uint16_t(sm.psp - 1)), 1);
  // The PSP segment is the block itself, one paragraph behind its header.
  EXPECT_EQ(arena_contains(sm.psp), 0);
}

TEST(Dosmem, RawServicesAndSwapsGiveDosResults) {
  ShellMachine sm;
  uint16_t seg = raw_alloc(0x10);
  ASSERT_NE(seg, 0);
  EXPECT_EQ(raw_resize(seg, 0x08), 0);
  EXPECT_EQ(raw_resize(seg, 0xF000), 8);  // not enough memory
  raw_free(seg);
  EXPECT_EQ(raw_alloc(0xFFFF), 0);
  // Each swap returns what the one before it set, so the second call both checks the first and
  // puts first fit back.
  EXPECT_EQ(swap_strategy(DM_LAST_FIT), DM_FIRST_FIT);
  EXPECT_EQ(swap_strategy(DM_FIRST_FIT), DM_LAST_FIT);
  uint16_t link = swap_umb_link(1);
  EXPECT_EQ(swap_umb_link(link), 1);
}

}  // namespace
