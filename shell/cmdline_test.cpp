/*
 * Checks the scanner from the bottom up: word ends, quote removal and splitting, then the option
 * scan and the value helpers. Most tests walk a table of inputs and expected results. Two
 * callbacks stand in for real commands: record writes down what it was passed, and keep_b answers
 * with a status chosen by the option letter. Tests that can reach an error message first set up a
 * bare ShellMachine, and inputs that get cut are held in writable buffers.
 */
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;

namespace {

// A null vector gives an empty list, so a failed split shows up as a mismatch and not as a crash.
std::vector<std::string> words(char** argv) {
  std::vector<std::string> v;
  for (char** p = argv; p && *p; ++p) v.push_back(*p);
  return v;
}

std::vector<std::string> split(const char* line) {
  // Starts at -1 so that a split_args that failed to store the count would be noticed, even for an
  // empty line.
  int argc = -1;
  char** argv = split_args(line, &argc);
  std::vector<std::string> v = words(argv);
  EXPECT_EQ(argc, int(v.size()));
  free_args(argv);
  return v;
}

TEST(Cmdline, WordEnd) {
  struct Case {
    const char* text;
    const char* word;
  } cases[] = {
      {"dir/w", "dir"},     {"/w", "/w"},         {"/a/b", "/a"},
      {"//x y", "//x"},     {"/d:x,y z", "/d:x,y"}, {"a,b", "a"},
      {"a;b", "a"},         {"\"a b\"c d", "\"a b\"c"}, {"'ab' c", "'ab'"},
      {"'a\"b' c", "'a\"b' c"},  // inside quotes another quote becomes the awaited one
      {"a\tb", "a"},        {"x\x7Fy", "x"},      {"\xE4\xF6 z", "\xE4\xF6"},
      {"\"open end", "\"open end"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    // word_end returns a position, so the text from the start up to it is what gets compared.
    EXPECT_EQ(std::string(s.c_str(), word_end(s.c_str())), c.word) << c.text;
  }
}

TEST(Cmdline, CopyUnquoted) {
  struct Case {
    const char* text;
    const char* copy;
  } cases[] = {
      {"\"a b\"c", "a bc"}, {"x\"y", "xy"},   {"'it''s'", "its"},
      {"`q` \"r\"", "q r"}, {"\"'\"", "'"},   {"plain", "plain"},
      {"a\"b\"c\"d", "abcd"},  // the unmatched last quote is dropped
      {"", ""},
  };
  for (const Case& c : cases) {
    char* copy = copy_unquoted(c.text, c.text + strlen(c.text));
    EXPECT_STREQ(copy, c.copy) << c.text;
    free(copy);
  }
  // A closing quote behind the end of the range does not count.
  const char* text = "\"ab\"";
  // The range covers only the opening quote, a and b. The quote therefore counts as unmatched and
  // is dropped alone.
  char* copy = copy_unquoted(text, text + 3);
  EXPECT_STREQ(copy, "ab");
  free(copy);
}

TEST(Cmdline, SplitArgs) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split(nullptr), V{});
  EXPECT_EQ(split(" ,;\t ;,"), V{});
  EXPECT_EQ(split("copy a /b b"), (V{"copy", "a", "/b", "b"}));
  EXPECT_EQ(split("dir/w/p"), (V{"dir", "/w", "/p"}));
  // Quotes join text to what touches them: "d e" followed by f is the single word "d ef".
  EXPECT_EQ(split("a,b;c  \"d e\"f"), (V{"a", "b", "c", "d ef"}));
  // A control character separates words just as a blank does.
  EXPECT_EQ(split("x\x01y"), (V{"x", "y"}));
}

TEST(Cmdline, TextRoutines) {
  char line[] = "  \t hello world \r\n";
  EXPECT_STREQ(strip_line(line), "hello world");

  char cond[] = "\"a b\"==x";
  EXPECT_STREQ(skip_to(cond, "=="), "==x");
  char blank[] = "abc def";
  EXPECT_STREQ(skip_to(blank, nullptr), " def");
  char quoted[] = "'a==b'==c";
  // The == inside the quotes is passed over; only the one behind the closing quote stops the scan.
  EXPECT_STREQ(skip_to(quoted, "=="), "==c");

  char kw[] = "ErrorLevel   5";
  char* p = kw;
  EXPECT_EQ(match_word(&p, "errorlevel", 10), 1);
  EXPECT_STREQ(p, "5");
  char glued[] = "exist5";
  p = glued;
  EXPECT_EQ(match_word(&p, "exist", 5), 0);
  // A failed match must leave the pointer where it was.
  EXPECT_EQ(p, glued);
  char shorter[] = "no";
  p = shorter;
  // The text ends before the keyword does, so the comparison has to stop at the NUL.
  EXPECT_EQ(match_word(&p, "not", 3), 0);

  EXPECT_STREQ(skip_separators(" ,;\x01x"), "x");
  EXPECT_STREQ(skip_blanks("\v\f x"), "x");
}

// What the callback saw, one line per option.
std::string seen;
// Prints a missing value as <null>, which keeps "/Y" apart from "/Y:", whose value is there but
// empty. A name longer than one character shows 0 as its letter.
int record(char* optstr, int letter, int sign, char* value, int arg) {
  seen += std::string(optstr) + "|" + (letter ? std::string(1, char(letter)) : "0") + "|" +
          std::to_string(sign) + "|" + (value ? value : "<null>") + "|" + std::to_string(arg) +
          "\n";
  return 0;
}

TEST(Cmdline, OptionSyntax) {
  ShellMachine t{ShellMachine::bare()};
  struct Case {
    const char* word;
    int status;
    const char* seen;
  } cases[] = {
      {"/y", 0, "y|Y|0|<null>|9\n"},
      {"/-Y", 0, "Y|Y|-1|<null>|9\n"},
      {"/Y-", 0, "Y|Y|-1|<null>|9\n"},
      {"/-Y+", 0, "Y|Y|1|<null>|9\n"},  // a trailing sign overrides a leading one
      {"/Y:", 0, "Y|Y|0||9\n"},
      {"/E:1024", 0, "E|E|0|1024|9\n"},
      {"/E=a:b", 0, "E|E|0|a:b|9\n"},
      {"/low", 0, "low|0|0|<null>|9\n"},
      {"/MSG+:x", 0, "MSG|0|1|x|9\n"},
      {"/", 0, ""},
      {"/+", 1, ""},
      {"/=x", 1, ""},
      {"/:", 1, ""},
      {"/\x01", 1, ""},
      {"word", -1, ""},
  };
  for (const Case& c : cases) {
    seen.clear();
    // A fresh copy for each case, because the scan writes a NUL into the word.
    std::string w = c.word;
    EXPECT_EQ(read_one_option(record, 9, w.data()), c.status) << c.word;
    EXPECT_EQ(seen, c.seen) << c.word;
  }
  std::string w = "/x";
  EXPECT_EQ(read_one_option(nullptr, 0, w.data()), 1);  // no callback: invalid switch
}

// One letter for each way a scan can go on or end: B is kept, S stops, X fails, and all others are
// accepted.
int keep_b(char* optstr, int letter, int sign, char* value, int) {
  if (letter == 'B') return OPT_KEEP;
  if (letter == 'S') return OPT_STOP;
  if (letter == 'X') return 1;
  return 0;
}

TEST(Cmdline, ReadAllOptions) {
  ShellMachine t{ShellMachine::bare()};
  struct Case {
    const char* line;
    int result;
    std::vector<std::string> left;
    int optcnt;
  } cases[] = {
      {"copy a /b b", 0, {"copy", "a", "/b", "b"}, 0},
      {"/a x /c:1 y", 0, {"x", "y"}, 2},
      {"/a x /b+ /x y /c", 1, {"x", "/b+", "/x", "y", "/c"}, 1},
      {"/s:v rest", OPT_STOP, {"/s:v", "rest"}, 0},  // a word that ends the walk stays whole
  };
  for (const Case& c : cases) {
    int argc = 0, optcnt = -1;
    char** argv = split_args(c.line, &argc);
    // In the third case /a is removed, /b+ is kept with its cut '+' put back, and /x fails. The
    // scan ends there, so /c is still in the vector and only one option is counted.
    EXPECT_EQ(read_all_options(keep_b, 0, argv, &argc, &optcnt), c.result) << c.line;
    EXPECT_EQ(words(argv), c.left) << c.line;
    EXPECT_EQ(argc, int(c.left.size()));
    EXPECT_EQ(optcnt, c.optcnt);
    free_args(argv);
  }
  int argc, optcnt;
  // An option error gives null and leaves nothing to free, unlike read_all_options, where the
  // vector remains the caller's.
  EXPECT_EQ(parse_command_args("a /x", keep_b, 0, &argc, &optcnt), nullptr);
  char** argv = parse_command_args("a /q b", keep_b, 0, &argc, &optcnt);
  EXPECT_EQ(words(argv), (std::vector<std::string>{"a", "b"}));
  free_args(argv);
}

TEST(Cmdline, ReadLeadingOptions) {
  ShellMachine t{ShellMachine::bare()};
  char line[] = " /a ,/b  rest /c";
  char* p = line;
  // /a is accepted and /b kept; the result is the status of /b, the last option read, and the scan
  // goes on past both to "rest".
  EXPECT_EQ(read_leading_options(&p, keep_b, 0), OPT_KEEP);
  EXPECT_STREQ(p, "rest /c");
  char stop[] = "/a /s:x more";
  p = stop;
  EXPECT_EQ(read_leading_options(&p, keep_b, 0), OPT_STOP);
  // The pointer stays at the option that stopped the scan, its text uncut, because only a copy was
  // scanned.
  EXPECT_STREQ(p, "/s:x more");
  char only[] = "/a  ";
  p = only;
  EXPECT_EQ(read_leading_options(&p, keep_b, 0), 0);
  EXPECT_STREQ(p, "");
  char quoted[] = "\"/x\" y";  // quotes are removed before the slash is looked at
  p = quoted;
  EXPECT_EQ(read_leading_options(&p, keep_b, 0), 1);
  // The letter X makes keep_b fail, so the pointer has not moved past the quoted word.
  EXPECT_EQ(p, quoted);
}

TEST(Cmdline, OptionValues) {
  ShellMachine t{ShellMachine::bare()};
  int flag = 0;
  EXPECT_EQ(optval_bool("Y", 0, nullptr, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(optval_bool("Y", 0, nullptr, &flag), 0);  // toggles back
  EXPECT_EQ(flag, 0);
  // Any nonzero flag counts as set, so the toggle gives 0 and not some other value.
  flag = 7;
  EXPECT_EQ(optval_bool("Y", 0, nullptr, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(optval_bool("Y", 1, nullptr, &flag), 0);
  EXPECT_EQ(optval_bool("Y", 1, nullptr, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(optval_bool("Y", -1, nullptr, &flag), 0);
  EXPECT_EQ(flag, 0);
  // Even an empty value, as in "/Y:", is refused, and the flag keeps its 0 although the sign is
  // +1.
  EXPECT_EQ(optval_bool("Y", 1, "", &flag), 1);
  EXPECT_EQ(flag, 0);

  struct Case {
    const char* value;
    int status;
    unsigned number;
  } numbers[] = {
      {"1024", 0, 1024}, {"65535", 0, 65535}, {"65536", 0, 0}, {"70000", 0, 4464},
      {"10k", 1, 99},    {"", 1, 99},         {nullptr, 1, 99}, {"-1", 1, 99},
  };
  for (const Case& c : numbers) {
    // 99 is a marker: it must survive each refused value, while 65536 wraps to 0 and 70000 to
    // 4464.
    unsigned n = 99;
    EXPECT_EQ(optval_number("E", 0, c.value, &n), c.status) << (c.value ? c.value : "null");
    EXPECT_EQ(n, c.number);
  }

  // On the heap, since optval_string frees the old string when it stores a new one.
  char* s = strdup("old");
  EXPECT_EQ(optval_string("P", 0, nullptr, &s), 1);
  EXPECT_STREQ(s, "old");
  // An empty value is accepted here, whereas optval_number refuses it; only a missing one is an
  // error.
  EXPECT_EQ(optval_string("P", 0, "", &s), 0);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(optval_string("P", 0, "file", &s), 0);
  EXPECT_STREQ(s, "file");
  free(s);
}

}  // namespace
