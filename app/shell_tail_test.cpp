#include "app/shell_tail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/redir.h"

namespace {

// The words the shell's scanner finds in a tail, quotes removed.
std::vector<std::string> shell_words(const std::string& tail) {
  int argc = 0;
  char** argv = split_args(tail.c_str(), &argc);
  std::vector<std::string> words(argv, argv + argc);
  free_args(argv);
  return words;
}

// The number of pipe stages the shell finds in a line; -1 with a redirection.
int stages(const std::string& line) {
  std::string copy = line;
  char *in = nullptr, *out = nullptr;
  unsigned flags = 0;
  int n = split_redirections(copy.data(), &in, &out, &flags);
  bool redirected = in || out;
  free(in);
  free(out);
  return redirected ? -1 : n;
}

// Every character the shell treats specially, alone, in company and in
// each position: the shell reads each back as the same single word, in
// the middle of a line and at its end.
TEST(ShellTail, EachHostArgumentStaysOneWord) {
  std::vector<std::string> words = {"plain", "a b", "don't panic", "it's", "say \"hi\" now",
                                    "x\"y z", "a`b c", "a,b", "a;b", "a=b", "a|b", "a>b",
                                    "a<b", "'\"`", "\"", "'", "`", ",", ";", "|", " ",
                                    "a\"b'c`d e|f<g>h,i;j=k", "a/b c", "/a b", ""};
  for (const char* special : {" ", "\"", "'", "`", ",", ";", "=", "|", "<", ">"})
    for (const std::string& at : {std::string(special) + "ab", "a" + std::string(special) + "b",
                                  "ab" + std::string(special)})
      words.push_back(at);
  for (const std::string& word : words) {
    for (bool last : {false, true}) {
      std::optional<std::string> written = quote_shell_word(word, last);
      ASSERT_TRUE(written) << word;
      std::string line = " " + *written + (last ? "" : " next");
      std::vector<std::string> want = {word};
      if (!last) want.push_back("next");
      EXPECT_EQ(shell_words(line), want) << word << " as " << line;
      EXPECT_EQ(stages(line), 1) << word << " as " << line;
    }
  }
}

TEST(ShellTail, WrittenAsAUserWouldWhereThatDoes) {
  const struct {
    std::string word, written;
  } cases[] = {
      {"plain", "plain"},     {"a b", "\"a b\""},     {"a|b", "\"a|b\""},
      {"a,b", "\"a,b\""},     {"a=b", "a=b"},         {"", "\"\""},
      // A switch glued on with '/' stays a switch, as DOS reads it.
      {"dir/w", "dir/w"},     {"/a,b", "/a,b"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_shell_word(c.word), c.written) << c.word;
  // Last on the line, a pair of quotes does for more words: the word
  // scanner may stay inside a quote to the line's end.
  EXPECT_EQ(quote_shell_word("don't panic", true), "\"don't panic\"");
  EXPECT_EQ(quote_shell_word("say \"hi\"", true), "'say \"hi\"'");
}

TEST(ShellTail, ArgumentsBehindOneBlankEach) {
  std::string error;
  EXPECT_EQ(shell_tail({}, &error), "");
  EXPECT_EQ(shell_tail({"/C", "t.bat", "a b", "c"}, &error), " /C t.bat \"a b\" c");
  // A single argument behind /C or /K is the command line itself.
  EXPECT_EQ(shell_tail({"/c", "dir /w | sort"}, &error), " /c dir /w | sort");
  EXPECT_EQ(shell_tail({"/E:512", "/K", "echo  two"}, &error), " /E:512 /K echo  two");
  EXPECT_EQ(shell_tail({"/C", "echo", "a  b"}, &error), " /C echo \"a  b\"");
  EXPECT_EQ(shell_tail({"/C", "dir/w", "/s"}, &error), " /C dir/w /s");
}

// A control character becomes a blank in the shell's line: no writing keeps it.
TEST(ShellTail, WhatNoWritingCarriesIsRefused) {
  for (const std::string word : {"a\tb", "x\x1By", "\x7F"}) {
    std::string error;
    EXPECT_FALSE(shell_tail({"/C", "echo", word, "x"}, &error)) << word;
    EXPECT_EQ(error, "the shell argument '" + word +
                         "' cannot be passed as one DOS word (it holds a control character)");
  }
}

}  // namespace
