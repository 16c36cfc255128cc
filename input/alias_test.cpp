// Alias expansion, the list order and the ALIAS command.
#include "input/alias.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/frontends/test_frontend.h"
#include "shell/builtins.h"
#include "testing/shell_machine.h"

namespace {

// The alias list is global, so it is emptied on both sides of a test. The machine is declared
// before the frontend, which is built on it.
struct Aliases {
  tessera_testing::ShellMachine sm{tessera_testing::ShellMachine::with_messages()};
  machine::TestFrontend fe{sm.m};
  Aliases() { alias_clear(); }
  ~Aliases() { alias_clear(); }
  // The arguments go into a writable array because the command puts a terminator over the '=';
  // they must stay below 300 characters.
  int command(const std::string& args) {
    char a[300];
    strcpy(a, args.c_str());
    return builtin::alias(a);
  }
  std::string expand(const std::string& line, int limit = 256) {
    char buf[300] = {};
    strcpy(buf, line.c_str());
    alias_substitute(buf, limit);
    return buf;
  }
};

// A name matches only when the line ends or a blank follows it. The name "ll " therefore needs two
// blanks: "ll  x" gives "dir x", keeping the second one, but "ll x" stays as it is.
TEST(Alias, Expansion) {
  struct {
    std::vector<const char*> defs;
    const char* line;
    const char* expanded;
  } cases[] = {
      {{"ll=dir /w"}, "LL *.txt", "dir /w *.txt"},
      {{"ll=dir /w"}, "  ll", "dir /w"},
      {{"ll=dir /w"}, "llx", "llx"},
      {{"dir=dir /p"}, "DIR", "dir /p"},       // expands once
      {{"a=b", "b=c x"}, "a y", "c x y"},      // chains
      {{"a=a x"}, "a", "a x"},
      {{"dir=dir /p"}, "*dir /w", "dir /w"},   // '*' turns expansion off
      {{"dir=dir /p"}, " * DIR", "DIR"},
      {{"ll =dir"}, "ll", "ll"},               // the name holds the blank
      {{"ll =dir"}, "ll x", "ll x"},
      {{"ll =dir"}, "ll  x", "dir x"},
      {{"x=Echo ON"}, "X", "echo ON"},         // first words in lower case
      {{}, "  ECHO Hi", "echo Hi"},
  };
  for (auto& c : cases) {
    Aliases a;
    for (const char* d : c.defs) EXPECT_EQ(a.command(d), 0) << d;
    EXPECT_EQ(a.expand(c.line), c.expanded) << c.line;
  }
}

TEST(Alias, ExpansionLimit) {
  Aliases a;
  a.command("x=" + std::string(250, 'y'));
  EXPECT_EQ(a.expand("x 123"), std::string(250, 'y') + " 123");  // 254 characters
  // 255 characters and the terminator fill the 256 bytes exactly.
  EXPECT_EQ(a.expand("x 1234"), std::string(250, 'y') + " 1234");  // 255
  EXPECT_EQ(a.fe.output(), "");
  EXPECT_EQ(a.expand("x 12345"), "");  // 256 characters would not fit
  EXPECT_EQ(a.fe.output(), "Command line too long after alias expansion!\r\n");
}

TEST(Alias, GenerationWrapStartsTheStampsAgain) {
  Aliases a;
  a.command("d=dir");
  // Two steps before the wrap: the first expansion stamps d with 0xFFFF, the second counts to 0
  // and starts again at 1.
  alias_state.generation = 0xFFFE;
  EXPECT_EQ(a.expand("d"), "dir");  // generation 0xFFFF
  EXPECT_EQ(a.expand("d"), "dir");  // wraps: stamps cleared, generation 1
  EXPECT_EQ(alias_state.generation, 1);
  // Generation 2 meets a stamp of 1, so d applies again.
  EXPECT_EQ(a.expand("d"), "dir");
}

TEST(Alias, CommandListsDefinesAndRemoves) {
  Aliases a;
  for (const char* d : {"b=two", "a=one", "c=three", "d=x"}) a.command(d);
  EXPECT_EQ(a.command("d="), 0);     // removed
  EXPECT_EQ(a.command("e=  "), 0);   // blanks only: an empty substitution
  EXPECT_EQ(a.command("B= Two  "), 0);  // replaces b, trimmed, first word lower case
  EXPECT_EQ(a.command("nothing"), -1);
  EXPECT_EQ(a.command(""), 0);
  // The list runs in descending order of the names, whatever the order of definition; d is gone
  // and b has its second value.
  EXPECT_EQ(a.fe.output(), "e=\r\nc=three\r\nb=two\r\na=one\r\n");
}

}  // namespace
