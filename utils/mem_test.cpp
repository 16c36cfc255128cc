// MEM through the binary: the summary, the block chain with upper memory
// (where LOADHIGH put MEM itself), programs by owner, free blocks, errors.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testing/run_tessera.h"
#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;

bool has(const std::string& screen, const std::string& pattern) {
  return std::regex_search(screen, std::regex(pattern));
}

TEST(Mem, SummaryChainOwnersAndFreeBlocks) {
  TempDir c;
  auto sum = run_utility(c, "mem");
  EXPECT_EQ(sum.errorlevel, 0);
  // Conventional memory is 640 KB; MEM's own memory counts as free.
  EXPECT_TRUE(has(sum.screen, "Conventional +655360 +\\d+ +\\d+\r\n")) << sum.screen;
  EXPECT_TRUE(has(sum.screen, "Upper +\\d+ +\\d+ +\\d+\r\n")) << sum.screen;
  EXPECT_TRUE(has(sum.screen, "Largest executable program size +[1-9]\\d{5}\r\n")) << sum.screen;
  EXPECT_TRUE(has(sum.screen, "Largest free upper memory block +[1-9]\\d+\r\n")) << sum.screen;

  // Loaded high, MEM's program block lies in upper memory, behind a system
  // block that links the regions: the region below the EMS page frame.
  auto chain = run_utility(c, "lh mem /debug");
  EXPECT_EQ(chain.errorlevel, 0);
  EXPECT_TRUE(has(chain.screen, "  0200 +\\d+  [0-9A-F]{4}  environment  COMMAND")) << chain.screen;
  EXPECT_TRUE(has(chain.screen, "  9FFF +\\d+  0008  system       SYSTEM")) << chain.screen;
  EXPECT_TRUE(has(chain.screen, "  [A-E][0-9A-F]{3} +32752  [A-E][0-9A-F]{3}  program      MEM"))
      << chain.screen;

  auto owners = run_utility(c, "mem /c");
  EXPECT_TRUE(has(owners.screen, "COMMAND +\\d+ +\\d+ +0\r\n")) << owners.screen;
  EXPECT_TRUE(has(owners.screen, "FREE +\\d+ +\\d+ +\\d+\r\n")) << owners.screen;

  auto free_blocks = run_utility(c, "mem /f");
  EXPECT_TRUE(has(free_blocks.screen, "  [0-9A-F]{4} +\\d+  conventional\r\n")) << free_blocks.screen;
  EXPECT_TRUE(has(free_blocks.screen, "  [C-E][0-9A-F]{3} +\\d+  upper\r\n")) << free_blocks.screen;
}

// The figure after `label` and `skip` more blank-separated ones; -1 when
// the screen has no such line.
long figure(const std::string& screen, const std::string& label, int skip = 0) {
  std::smatch m;
  std::string pattern = label + " +";
  for (int i = 0; i < skip; ++i) pattern += "\\d+ +";
  if (!std::regex_search(screen, m, std::regex(pattern + "(\\d+)"))) return -1;
  return std::stol(m[1]);
}

// The summary, the FREE row of /C and the largest program tell one story:
// free memory is what the free blocks (MEM's own with them) give once
// neighbours join, in one block here, also with MEM loaded high.
TEST(Mem, FreeFiguresAgree) {
  TempDir c;
  for (const char* command : {"mem /c", "lh mem /c"}) {
    auto r = run_utility(c, command);
    long conv_free = figure(r.screen, "Conventional", 2), upper_free = figure(r.screen, "Upper", 2);
    ASSERT_GT(conv_free, 600000) << r.screen;
    ASSERT_GT(upper_free, 0) << r.screen;
    EXPECT_EQ(figure(r.screen, "Conventional"),
              figure(r.screen, "Conventional", 1) + conv_free) << r.screen;
    EXPECT_EQ(figure(r.screen, "FREE", 1), conv_free) << command << r.screen;
    EXPECT_EQ(figure(r.screen, "FREE", 2), upper_free) << command << r.screen;
    EXPECT_EQ(figure(r.screen, "FREE"), conv_free + upper_free) << command << r.screen;
    EXPECT_EQ(figure(r.screen, "Total memory", 2), conv_free + upper_free) << command;
    EXPECT_EQ(figure(r.screen, "Largest executable program size"), conv_free) << command;
  }
}

// Above 1 MB: extended memory as the XMS driver hands it out (the HMA in
// use by no one, yet not free for blocks) and the expanded memory the EMS
// manager makes of it; without the drivers, extended memory the BIOS reports.
TEST(Mem, ExtendedAndExpandedMemory) {
  struct Case {
    std::vector<std::string> options;
    std::string extended, expanded;  // patterns; "" for no row
  } cases[] = {
      {{}, "Extended \\(XMS\\) +67108864 +65536 +67043328\r\n", "Expanded \\(EMS\\) +67043328 +0 +67043328\r\n"},
      {{"--memory", "16", "--ems", "off"}, "Extended \\(XMS\\) +16777216 +65536 +16711680\r\n", ""},
      {{"--xms", "off", "--ems", "off"}, "Extended +67108864 +0 +67108864\r\n", ""},
      // Over 64 MB: the 386 has the 32-bit figures; a 286 gets 65535 KB free
      // in 16 bits, so the row stops there, the HMA above it
      {{"--memory", "128", "--cpu", "386", "--ems", "off"},
       "Extended \\(XMS\\) +134217728 +65536 +134152192\r\n", ""},
      {{"--memory", "128", "--cpu", "286", "--ems", "off"},
       "Extended \\(XMS\\) +67173376 +65536 +67107840\r\n", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"/C", "mem"});
    std::string out = tessera_testing::run_tessera(args).out;
    EXPECT_TRUE(has(out, c.extended)) << out;
    EXPECT_EQ(has(out, "Expanded"), !c.expanded.empty()) << out;
    if (!c.expanded.empty()) {
      EXPECT_TRUE(has(out, c.expanded)) << out;
    }
  }
}

TEST(Mem, BadParametersHaveLevelOne) {
  TempDir c;
  const std::pair<const char*, const char*> cases[] = {
      {"mem /x", "MEM: Invalid switch - /x\r\n"},
      {"mem /debugx", "MEM: Invalid switch - /debugx\r\n"},
      {"mem all", "MEM: Invalid parameter - all\r\n"},
  };
  for (const auto& [command, screen] : cases) {
    auto r = run_utility(c, command);
    EXPECT_EQ(r.screen, screen) << command;
    EXPECT_EQ(r.errorlevel, 1) << command;
  }
  auto help = run_utility(c, "mem /?");
  EXPECT_THAT(help.screen, HasSubstr("MEM [/C] [/D | /DEBUG] [/F]"));
}

}  // namespace
