#include "dos/loadhigh.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dos/dosmem.h"
#include "dos/int86.h"
#include "testing/crlf.h"
#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/shell_machine.h"

using tessera_testing::StartsWith;

namespace {

using tessera_testing::dosprog;
using tessera_testing::ShellMachine;

using tessera_testing::crlf;

struct Settings {
  uint16_t strategy, link, largest;
  bool operator==(const Settings&) const = default;
};

Settings settings() {
  dos::Regs r;
  r.ax = 0x5800;
  dos::int21(r);
  Settings s{r.ax, 0, 0};
  r = {};
  r.ax = 0x5802;
  dos::int21(r);
  s.link = r.al();
  r = {};
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  dos::int21(r);
  s.largest = r.bx;
  return s;
}

TEST(LoadHigh, RegionsFollowTheChain) {
  ShellMachine sm;
  lh_state st{};
  ASSERT_EQ(lh_scan_regions(&st), 0);
  ASSERT_EQ(st.region_count, 3);
  EXPECT_EQ(st.umb_regions[0].start, arena_first());
  EXPECT_EQ(st.umb_regions[0].end, 0x9FFE);  // up to the block that links upper memory
  EXPECT_EQ(st.umb_regions[1].start, 0xC800);
  EXPECT_EQ(st.umb_regions[1].end, 0xCFFE);
  EXPECT_EQ(st.umb_regions[2].start, 0xD800);
  EXPECT_EQ(st.umb_regions[2].end, 0xDFFF);  // below the EMS page frame

  ShellMachine::Options o;
  o.upper_memory = false;
  ShellMachine conventional(o);
  ASSERT_EQ(lh_scan_regions(&st), 0);
  EXPECT_EQ(st.region_count, 1);
}

TEST(LoadHigh, AHeaderNamedUmbDescribesItsRegion) {
  ShellMachine sm;
  // In front of the first upper block, a header whose owner field names
  // where its region starts; the walk goes on at its end, the block at CFFF.
  const uint8_t umb[16] = {'M', 0x10, 0xC8, 0x00, 0x08, 0, 0, 0, 'U', 'M', 'B', ' ', ' ', ' ', ' ', ' '};
  dos::far_write(0xC7FF, 0, umb, sizeof umb);
  lh_state st{};
  ASSERT_EQ(lh_scan_regions(&st), 0);
  ASSERT_EQ(st.region_count, 3);
  EXPECT_EQ(st.umb_regions[1].start, 0xC810);
  EXPECT_EQ(st.umb_regions[1].end, 0xD00E);  // C810 + 800h - 1, and one less for an M header
  EXPECT_EQ(st.umb_regions[2].start, 0xD800);
  EXPECT_EQ(st.umb_regions[2].end, 0xDFFF);  // below the EMS page frame
}

TEST(LoadHigh, StrategyLinkAndMemoryComeBackAfterEveryRun) {
  ShellMachine sm;
  sm.c.write("WHERE.COM", dosprog("WHERE.COM"));
  struct Case {
    int loadfix;
    const char* args;
    int result;
  } cases[] = {
      {0, "where", 0},         {0, "/L:1;3 where", 0}, {0, "/L:0,64;2 /S where", 0},
      {0, "/L:1,100000 where", 0}, {1, "where", 0},     {0, "", 87},
      {0, "/S where", 87},     {0, "/L:1x where", 87}, {0, "nofile", 2},
      {1, "/L:1 where", 0xFFFE},
  };
  for (uint16_t link : {0, 1}) {
    swap_umb_link(link);
    swap_strategy(2);
    const Settings before = settings();
    for (const Case& c : cases) {
      std::string args = c.args;
      EXPECT_EQ(lh_run(c.loadfix, args.data()), c.result) << c.args;
      EXPECT_EQ(settings(), before) << c.args;
      EXPECT_EQ(arena_walk([](void*, uint16_t) -> uint16_t { return 0; }, nullptr), 0);
    }
  }
}

TEST(LoadHigh, ProgramsLandWhereTheOptionsSay) {
  tessera_testing::TempDir c;
  c.write("WHERE.COM", dosprog("WHERE.COM"));
  c.write("ERRLVL.COM", dosprog("ERRLVL.COM"));
  c.write("t.bat", crlf("@echo off\nwhere\nlh where\nlh /L:2 where\nloadhigh /L:1;3 where\n"
                        "lh /L:0;1 where\nlh /L:1,100000 where\nloadfix where\n"
                        "lh /L:2,100 /S where\nlh\nlh /S where\nlh /L:1x where\nloadfix /x where\nlh nofile\n"
                        "lh errlvl 2\n"));
  // The environment copy comes first, then the program's block.
  EXPECT_EQ(tessera_testing::run_tessera_on(c.path(), {"/C", "t"}).out,
            crlf("\n0A57\n"
                 "D801\n"    // the largest upper-memory block
                 "D805\n"
                 "Illegal memory region 3 - ignored.\nC805\n"
                 "0A57\n"    // region 0 first: conventional memory
                 "0A57\n"    // region 1 too small, region 2 not allowed
                 "1005\n"    // above the first 64 KB
                 "0A53\n"    // region 2 cut to 7 paragraphs: only the environment fits
                 "Syntax error.\nSyntax error.\nSyntax error.\n"
                 "Invalid switch. - /x\n"
                 "File not found.\n"));  // and no report of the program's own exit code
}

TEST(LoadHigh, MinimumSizesOverAHoleAndABlockBehindIt) {
  tessera_testing::TempDir c;
  c.write("WHERE.COM", dosprog("WHERE.COM"));
  c.write("KEEP.COM", dosprog("KEEP.COM"));
  // Region 2 then holds a free hole of 3 paragraphs at D800, KEEP, and the
  // free rest from D869 on; a program's environment fits in the hole.
  c.write("t.bat", crlf("@echo off\nlh /L:2 keep 100\nlh /L:2,1000 where\nlh /L:2,1000 /S where\n"
                        "lh /L:2,30 /S where\n"));
  EXPECT_EQ(tessera_testing::run_tessera_on(c.path(), {"/C", "t"}).out,
            crlf("\nD86A\n"   // the hole is too small, but the rest is large enough: both open
                 "D86E\n"     // with /S only the rest, cut to 63 paragraphs
                 "0A57\n"));  // with /S only the hole, cut to 2 paragraphs
}

TEST(LoadHigh, ErrorLevelIsThatOfTheProgram) {
  tessera_testing::TempDir c;
  c.write("ERRLVL.COM", dosprog("ERRLVL.COM"));
  c.write("EMPTY.COM", "");
  c.write("NOTES.TXT", "not a program");
  c.write("t.bat", crlf("@echo off\nerrlvl 4\nlh errlvl 5\necho %?\nloadfix errlvl 6\necho %?\n"
                        "lh empty\necho %?\nlh nofile\necho %?\nlh /L:1x errlvl 9\necho %?\n"
                        "lh *.txt\necho %?\n"));
  EXPECT_EQ(tessera_testing::run_tessera_on(c.path(), {"/C", "t"}).out,
            crlf("\n5\n6\n"
                 "Undefined error 11.\n11\n"  // a start that failed: the DOS error
                 "File not found.\n11\nSyntax error.\n11\n"  // nothing started
                 "File not found.\n11\n"));  // a pattern runs no file it matches
}

TEST(LoadHigh, CatalogueBlockLeavesNoHoleInABlockedRegion) {
  tessera_testing::TempDir c;
  c.write("WHERE.COM", dosprog("WHERE.COM"));
  // The message about region 5 brings the catalogue in just before the run.
  c.write("t.bat", crlf("@echo off\nlh /L:1,100000;5 where\n"));
  EXPECT_EQ(tessera_testing::run_tessera_on(c.path(), {"/C", "t"}).out,
            crlf("\nIllegal memory region 5 - ignored.\n0A57\n"));
}

TEST(LoadHigh, ChainStrategyAndLinkAsBeforeThroughTheShell) {
  tessera_testing::TempDir c;
  c.write("WHERE.COM", dosprog("WHERE.COM"));
  c.write("MEMSTAT.COM", dosprog("MEMSTAT.COM"));
  c.write("t.bat", crlf("@echo off\nmemstat\nlh where>nul\nlh /L:1;2,100 /S where>nul\n"
                        "lh /L:0;1,100000 where>nul\nloadfix where>nul\nlh\nlh /S x\nlh nofile\n"
                        "memstat\n"));
  std::istringstream out(tessera_testing::run_tessera_on(c.path(), {"/C", "t"}).out);
  std::string blank, before, line, after;
  std::getline(out, blank);
  std::getline(out, before);
  while (std::getline(out, line)) after = line;
  EXPECT_THAT(before, StartsWith("S=0000 L=00"));
  EXPECT_EQ(after, before);
}

TEST(LoadHigh, DamagedChainIsReported) {
  tessera_testing::TempDir c;
  c.write("BADCHAIN.COM", dosprog("BADCHAIN.COM"));
  c.write("WHERE.COM", dosprog("WHERE.COM"));
  c.write("t.bat", crlf("@echo off\nbadchain\nlh where\nloadfix where\nlh /L:2 where\n"));
  auto run = tessera_testing::run_tessera_on(c.path(), {"/C", "t"});
  EXPECT_FALSE(run.timed_out);
  const std::string corrupt = "MCB chain corrupt, or MS-DOS incompatible system.\n";
  EXPECT_EQ(run.out, crlf("\n" + corrupt + corrupt + corrupt));
}

}  // namespace
