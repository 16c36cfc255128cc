// >> from shells running at once: each line lands whole at the file's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

// Each shell writes its own letter and a running number, so a lost or torn line can be traced to
// the shell that wrote it.
TEST(Append, ShellsAppendingToOneFileLoseNothing) {
  TempDir c;
  const std::string who = "ABCD";
  constexpr int kLines = 400;
  for (char w : who) {
    std::string bat = "@echo off\r\n";
    // Each echo opens its own redirection, so the shells compete for LOG.TXT on every line, not
    // just once per batch file.
    for (int i = 0; i < kLines; ++i) bat += "echo " + std::string(1, w) + std::to_string(i) + ">>LOG.TXT\r\n";
    c.write(std::string(1, w) + ".BAT", bat);
  }
  std::vector<std::thread> shells;
  for (char w : who)
    shells.emplace_back([&, w] { run_tessera_on(c.path(), {"/C", std::string(1, w) + ".BAT"}); });
  for (auto& t : shells) t.join();
  std::string log = c.read("LOG.TXT");
  // Four shells of 400 lines make 1600 newlines; a write landing on top of another would leave
  // fewer.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kLines * 4);
  for (char w : who)
    EXPECT_THAT(log, HasSubstr(std::string(1, w) + std::to_string(kLines - 1) + "\r\n"));
}

}  // namespace
