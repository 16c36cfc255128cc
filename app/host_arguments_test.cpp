// Host arguments reach a batch file's %1 and a program's command tail as the
// words they were, whatever they hold; what DOS cannot carry is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::dosprog_path;
using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

std::vector<std::string> shell_words(const std::string& tail) {
  int argc = 0;
  char** argv = split_args(tail.c_str(), &argc);
  std::vector<std::string> words(argv, argv + argc);
  free_args(argv);
  return words;
}

const std::vector<std::string> kSpecial = {
    "don't panic", "it's", "say \"hi\" now", "a`b c", "a,b", "a;b", "a=b", "a|b", "a>b",
    "a<b", "x\"y'z`w e", "", "a b|c>d"};

TEST(HostArguments, ReachBatchParametersWhole) {
  TempDir c;
  // %1 and %2 inside quotes, so that ECHO's own line takes no pipe from them.
  c.write("PARAMS.BAT", "@echo off\r\necho \"1=[%1]\" 2=[%2]\r\n");
  for (const std::string& arg : kSpecial) {
    if (arg.find_first_of("\"'") != std::string::npos && arg.find_first_of("|<>") != std::string::npos)
      continue;  // ECHO's line would re-read the quotes
    auto run = run_tessera_on(c.path(), {"/C", "params", arg, "x"});
    EXPECT_EQ(run.status, 0) << arg << run.err;
    EXPECT_EQ(run.out, "\r\n\"1=[" + arg + "]\" 2=[x]\r\n") << arg;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.path()), {}), 1)
      << "a redirection made a file";
}

TEST(HostArguments, ReachAProgramsTailWhole) {
  TempDir c;
  std::filesystem::copy_file(dosprog_path("ARGS.COM"), c / "ARGS.COM");
  for (const std::string& arg : kSpecial) {
    auto run = run_tessera_on(c.path(), {"/C", "args", arg, "next"});
    EXPECT_EQ(run.status, 0) << arg << run.err;
    size_t open = run.out.find('['), close = run.out.find("]\r\n");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << run.out;
    EXPECT_EQ(shell_words(run.out.substr(open + 1, close - open - 1)),
              (std::vector<std::string>{arg, "next"}))
        << arg << ": " << run.out;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.path()), {}), 1)
      << "a redirection made a file";
}

// ECHO shows its text as written: quotes where the words need them. A single
// argument behind /C is the command line itself, pipes and all.
TEST(HostArguments, EchoAndTheCommandLineItself) {
  TempDir c;
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"/C", "echo", "two  blanks", "kept"}, "\"two  blanks\" kept\r\n\r\n"},
      {{"/C", "echo", "don't panic"}, "\"don't panic\"\r\n\r\n"},
      {{"/C", "echo two  blanks"}, "two  blanks\r\n\r\n"},
      {{"/C", "echo piped | find \"pipe\""}, "piped\r\n\r\n"},
  };
  for (const auto& k : cases) EXPECT_EQ(run_tessera_on(c.path(), k.args).out, k.out);
}

TEST(HostArguments, WhatDosCannotCarryIsRefused) {
  TempDir c;
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"/C", "echo", "tab\there"}, "holds a control character"},
      {{"/C", "echo", std::string(130, 'x')}, "DOS passes at most 126"},
  };
  for (const auto& k : cases) {
    auto run = run_tessera_on(c.path(), k.args);
    EXPECT_EQ(run.status, 2) << k.says;
    EXPECT_THAT(run.err, HasSubstr(k.says));
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
