#include "app/shell_tail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/cmdline.h"

namespace {

// The words the shell's scanner finds in a tail, quotes removed.
std::vector<std::string> shell_words(const std::string& tail) {
  int argc = 0;
  char** argv = split_args(tail.c_str(), &argc);
  std::vector<std::string> words(argv, argv + argc);
  free_args(argv);
  return words;
}

TEST(ShellTail, EachHostArgumentStaysOneWord) {
  const struct {
    std::string arg, written, seen;  // seen: the word with its quotes removed
  } cases[] = {
      {"plain", "plain", "plain"},
      {"a b", "\"a b\"", "a b"},
      {"tab\there", "\"tab\there\"", "tab\there"},
      {"say \"hi\" now", "\"say \"hi\" now\"", "say hi now"},
      {"it's", "\"it's'", "it's'"},
      {"x\"y z", "\"x\"y\" z\"", "xy z"},
      {"a`b c", "\"a`b c`", "a`b c`"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string written = quote_shell_word(c.arg);
    EXPECT_EQ(written, c.written) << c.arg;
    if (c.arg.empty()) continue;
    EXPECT_EQ(shell_words(" " + written + " next"),
              (std::vector<std::string>{c.seen, "next"}))
        << c.arg;
  }
}

TEST(ShellTail, ArgumentsBehindOneBlankEach) {
  EXPECT_EQ(shell_tail({}), "");
  EXPECT_EQ(shell_tail({"/C", "t.bat", "a b", "c"}), " /C t.bat \"a b\" c");
  // A single argument behind /C or /K is the command line itself.
  EXPECT_EQ(shell_tail({"/c", "dir /w"}), " /c dir /w");
  EXPECT_EQ(shell_tail({"/E:512", "/K", "echo  two"}), " /E:512 /K echo  two");
  EXPECT_EQ(shell_tail({"/C", "echo", "a  b"}), " /C echo \"a  b\"");
  // Only blanks and quotes call for quotes: a switch glued on stays a switch.
  EXPECT_EQ(shell_tail({"/C", "dir/w", "/s"}), " /C dir/w /s");
}

}  // namespace
