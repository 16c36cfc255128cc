/*
 * Runs the program search and its tokenizer against real files: a temporary host directory is
 * mounted as drive C: of an in-process shell machine. A search case lays out files and PATH, makes
 * C:\CUR current and then compares the returned string, which checks both the file that wins and
 * the spelling of its path. One test counts DOS calls to bound the cost of a miss, and the
 * tokenizer test needs only strings in memory.
 */
#include "dos/search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dosapi.h"
#include "dos/int86.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;
using tessera_testing::TempDir;

namespace {

std::string text(const char* s) { return s ? s : "<none>"; }

// Drive C: holding `files`, C:\CUR current, the environment holding `env`.
struct Search {
  // Declared before the machine, so it is destroyed after it and the mounted directory outlives
  // its user.
  TempDir c;
  ShellMachine t;
  Search(const std::vector<std::string>& files, std::vector<std::string> env)
      : t(ShellMachine::bare(std::move(env), 1024)) {
    c.mkdir("CUR");
    for (const std::string& f : files) c.write(f);
    t.mount('C', c.path());
    dos_chdir("\\CUR");
  }
};

TEST(Search, FindWhich) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* path;  // null: no PATH variable
    const char* word;
    const char* found;
  } cases[] = {
      {"current directory before PATH", {"CUR/FOO.BAT", "DOS/FOO.COM"}, "C:\\DOS", "FOO", "FOO.BAT"},
      {"COM before EXE before BAT", {"DOS/FOO.BAT", "DOS/FOO.EXE", "DOS/FOO.COM"}, "C:\\DOS", "foo",
       "C:\\DOS\\FOO.COM"},
      {"EXE before BAT", {"DOS/FOO.BAT", "DOS/FOO.EXE"}, "c:\\dos\\", "FOO", "c:\\dos\\FOO.EXE"},
      {"PATH order", {"A/FOO.BAT", "B/FOO.COM"}, "C:\\A;C:\\B", "FOO", "C:\\A\\FOO.BAT"},
      {"dot first: current directory at its place", {"CUR/FOO.COM"}, ".;C:\\DOS", "FOO", ".\\FOO.COM"},
      {"dot last", {"CUR/FOO.COM", "DOS/FOO.COM"}, "C:\\DOS;.", "FOO", "C:\\DOS\\FOO.COM"},
      {"dot between", {"CUR/FOO.COM", "DOS/FOO.COM"}, "C:\\DOS;.;C:\\X", "FOO", "C:\\DOS\\FOO.COM"},
      {"two dots are no dot", {"CUR/FOO.COM", "DOS/FOO.COM"}, "C:\\DOS;..;C:\\BIN", "FOO", "FOO.COM"},
      {"empty element is the root", {"FOO.EXE"}, "C:\\DOS;;C:\\BIN", "FOO", "\\FOO.EXE"},
      {"trailing semicolon is the root", {"FOO.EXE"}, "C:\\DOS;", "FOO", "\\FOO.EXE"},
      {"given extension only", {"CUR/FOO.COM", "DOS/FOO.TXT"}, "C:\\DOS", "FOO.TXT", "C:\\DOS\\FOO.TXT"},
      {"trailing dot: no extension", {"CUR/FOO.COM", "CUR/FOO"}, "C:\\DOS", "FOO.", "FOO"},
      {"drive: no PATH search", {"DOS/FOO.COM"}, "C:\\DOS", "C:FOO", "<none>"},
      {"drive: its current directory", {"CUR/FOO.COM"}, "C:\\DOS", "c:foo", "C:\\CUR\\FOO.COM"},
      {"directory: no PATH search", {"DOS/SUB/FOO.COM"}, "C:\\DOS", "SUB\\FOO", "<none>"},
      {"relative directory", {"CUR/SUB/FOO.EXE"}, "C:\\DOS", "SUB\\FOO", "C:\\CUR\\SUB\\FOO.EXE"},
      {"root directory", {"FOO.BAT"}, "C:\\DOS", "\\FOO", "C:\\FOO.BAT"},
      {"no PATH: current directory", {"CUR/FOO.COM", "DOS/BAR.COM"}, nullptr, "FOO", "C:\\CUR\\FOO.COM"},
      {"empty PATH", {"DOS/FOO.COM"}, "", "FOO", "<none>"},
      {"directories are not found", {"CUR/FOO.COM/X"}, "C:\\DOS", "FOO", "<none>"},
      {"missing directory", {}, "C:\\NONE;Q:\\X", "FOO", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env;
    if (c.path) env.push_back(std::string("PATH=") + c.path);
    // A new machine for each row keeps the files and variables of one row out of the next.
    Search s(c.files, env);
    EXPECT_EQ(text(find_which(c.word)), c.found);
  }
}

// FOO.COM is there, so a match that ignored the case of the variable's name would find it.
TEST(Search, OnlyPathSpelledExactly) {
  Search s({"DOS/FOO.COM"}, {"Path=C:\\DOS"});
  EXPECT_EQ(text(find_which("FOO")), "<none>");
}

// The hidden COM would win on both directory and extension; skipping it must let the search go on
// to PATH.
TEST(Search, HiddenFilesAreNotFound) {
  Search s({"CUR/FOO.COM", "DOS/FOO.EXE"}, {"PATH=C:\\DOS"});
  ASSERT_EQ(dos_set_attr("FOO.COM", ATTR_HIDDEN), 0);
  EXPECT_EQ(text(find_which("FOO")), "C:\\DOS\\FOO.EXE");
}

TEST(Search, ExplicitPathAndExtensions) {
  Search s({"A/TOOL.BAT", "A/TOOL.XYZ"}, {});
  EXPECT_EQ(text(find_which("")), "<none>");
  EXPECT_EQ(text(find_which(nullptr)), "<none>");
  EXPECT_EQ(text(find_which("C:")), "<none>");
  // Both files exist, so the hit shows that the order of the given list decides.
  char* hit = path_search("tool", "C:\\A", ".XYZ.BAT");
  EXPECT_EQ(text(hit), "C:\\A\\TOOL.XYZ");
  free(hit);
  hit = path_search("tool", "C:\\A", "");
  EXPECT_EQ(text(hit), "<none>");  // no extension list: the bare name only
  free(hit);
}

// A miss along ten PATH directories costs the same few calls per directory.
TEST(Search, DosCallsPerDirectory) {
  // The directories exist but hold only OTHER.COM, so none ends the search early. For two of them
  // PATH is C:\D0;C:\D1.
  auto calls_for = [](int dirs) {
    std::string path;
    for (int i = 0; i < dirs; ++i) path += (i ? ";C:\\D" : "C:\\D") + std::to_string(i);
    std::vector<std::string> files;
    for (int i = 0; i < dirs; ++i) files.push_back("D" + std::to_string(i) + "/OTHER.COM");
    Search s(files, {"PATH=" + path});
    // Read after the set-up, so that mounting and the chdir are not counted.
    uint64_t before = dos::call_count();
    EXPECT_EQ(find_which("NOSUCH"), nullptr);
    return dos::call_count() - before;
  };
  uint64_t five = calls_for(5), ten = calls_for(10);
  // Subtracting cancels the fixed cost and leaves that of five more directories.
  EXPECT_LE((ten - five) / 5, 6u);  // find first per extension, with its DTA set
  EXPECT_LE(five, 5 * 6 + 6 + 2u);  // plus the current directory and the set-up
}

TEST(Search, Tokenizer) {
  // Takes the string by value because the tokenizer writes into it. A separator left overwritten
  // would cut c_str() short and show in the last element.
  auto walk = [](std::string s, const char* seps) {
    std::vector<std::string> out;
    for (char* t = tok_next(s.data(), seps); t; t = tok_next(nullptr, seps)) out.push_back(t);
    out.push_back(std::string(s.c_str()) + "|");  // the string is whole again
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(walk("A;;B", ";"), (V{"A", "", "B", "A;;B|"}));
  EXPECT_EQ(walk("A;", ";"), (V{"A", "", "A;|"}));
  EXPECT_EQ(walk("", ";"), (V{"", "|"}));
  EXPECT_EQ(walk("a.b", nullptr), (V{"a.b", "a.b|"}));
  EXPECT_EQ(tok_next(nullptr, ";"), nullptr);  // idle

  // An inner walk between save and restore leaves the outer one intact.
  char outer[] = "x;y;z";
  EXPECT_STREQ(tok_next(outer, ";"), "x");
  tok_state saved;
  // Saved while the first ';' of outer is overwritten. The inner walk replaces this state, and
  // without the copy outer could be neither continued nor made whole.
  tok_save(&saved);
  char inner[] = "1.2";
  EXPECT_STREQ(tok_next(inner, "."), "1");
  EXPECT_STREQ(tok_next(nullptr, nullptr), "2");  // stop: the '.' is back
  EXPECT_STREQ(inner, "1.2");
  tok_restore(&saved);
  EXPECT_STREQ(tok_next(nullptr, ";"), "y");
  EXPECT_STREQ(tok_next(nullptr, nullptr), "z");
  EXPECT_STREQ(outer, "x;y;z");
}

}  // namespace
