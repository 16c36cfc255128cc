#include "dos/filelib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "dos/dosapi.h"
#include "dos/nls.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;
using tessera_testing::TempDir;

namespace {

// A string result as text ("<none>" for null), freed.
std::string take(char* s) {
  std::string r = s ? s : "<none>";
  // The text has been copied by now, and free accepts the null case.
  free(s);
  return r;
}

// A drive C: with C:\TOOLS current and drive D: beside it.
struct Drives {
  // Declared before the machine, so the directories are destroyed after it and outlive their
  // mounts.
  TempDir c, d;
  ShellMachine t{ShellMachine::bare()};
  Drives() {
    c.mkdir("TOOLS/SUB");
    c.write("TOOLS/X.EXE");
    c.write("README.TXT");
    d.write("RO.TXT");
    chmod((d / "RO.TXT").c_str(), 0444);
    t.mount('C', c.path());
    t.mount('D', d.path());
    // Names no drive, so it acts on the current one, which the tests expect to be C:. It has to
    // follow the mounts.
    dos_chdir("\\TOOLS");
  }
};

// Null means a part is absent, "" that it is there but empty: "NAME." has an empty extension,
// "ABC" has none. The separator before the name is dropped, so the root in "\ABC" becomes an empty
// directory. A name that starts with its only dot, like ".PROFILE", is all base.
TEST(FileLib, Split) {
  ShellMachine t{ShellMachine::bare()};
  struct Case {
    const char *name, *drive, *dir, *base, *ext;
  } cases[] = {
      {"\\ABC", nullptr, "", "ABC", nullptr},
      {"ABC", nullptr, nullptr, "ABC", nullptr},
      {".PROFILE", nullptr, nullptr, ".PROFILE", nullptr},
      {"A.B.C", nullptr, nullptr, "A.B", "C"},
      {"NAME.", nullptr, nullptr, "NAME", ""},
      {"..", nullptr, nullptr, "..", nullptr},
      {"C:", "C", nullptr, nullptr, nullptr},
      {"c:dos\\x.exe", "c", "dos", "x", "exe"},
      {"\\dos//sub/\\x", nullptr, "\\dos/sub/", "x", nullptr},
      {"a\\..\\b.c", nullptr, "a\\..", "b", "c"},
  };
  for (const Case& c : cases) {
    char *drive, *dir, *base, *ext;
    // Must stop the test on failure, since take would otherwise read and free pointers that were
    // never set.
    ASSERT_EQ(path_split(c.name, &drive, &dir, &base, &ext), 1);
    auto text = [](const char* s) { return std::string(s ? s : "<none>"); };
    EXPECT_EQ(take(drive), text(c.drive)) << c.name;
    EXPECT_EQ(take(dir), text(c.dir)) << c.name;
    EXPECT_EQ(take(base), text(c.base)) << c.name;
    EXPECT_EQ(take(ext), text(c.ext)) << c.name;
  }
  EXPECT_EQ(path_split(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// In a merge an empty directory stands for the root and a null one for no directory: "C" with
// "NAME" gives C:\NAME for the first and C:NAME for the second. A separator is added only where
// the directory lacks one and a name or extension follows.
TEST(FileLib, MergeNormalizeFilename) {
  ShellMachine t{ShellMachine::bare()};
  struct Merge {
    const char *drive, *dir, *base, *ext, *joined;
  } merges[] = {
      {"C", "", "NAME", nullptr, "C:\\NAME"},     {nullptr, "", "X", nullptr, "\\X"},
      {nullptr, "", nullptr, nullptr, "\\"},      {"C", nullptr, "NAME", "EXT", "C:NAME.EXT"},
      {nullptr, "\\DOS\\", "X", nullptr, "\\DOS\\X"}, {nullptr, "DOS/", "X", "", "DOS/X."},
      {"C", "\\DOS", nullptr, nullptr, "C:\\DOS"}, {nullptr, nullptr, nullptr, nullptr, ""},
      {nullptr, "A", nullptr, "E", "A\\.E"},
  };
  // With a null buffer the result is allocated, so take can free it; with a caller's buffer, as
  // below, that same buffer comes back.
  for (const Merge& m : merges) EXPECT_EQ(take(path_merge(nullptr, m.drive, m.dir, m.base, m.ext)), m.joined);
  char buf[32];
  EXPECT_EQ(path_merge(buf, "D", "\\", "F", "G"), buf);
  EXPECT_STREQ(buf, "D:\\F.G");

  struct Norm {
    const char *name, *normal;
  } norms[] = {
      {"c:/dos//x.exe", "C:\\DOS\\X.EXE"}, {"C:\\DOS\\.", "C:\\DOS\\"}, {"a\\.\\.\\b", "A\\B"},
      {"..\\x", "..\\X"},                  {"\\\\\\a", "\\A"},          {"x\\.y", "X\\.Y"},
      {"\x84.txt", "\x8E.TXT"},
  };
  // Only a component that is exactly "." disappears: "x\.y" keeps its ".y", and ".." stays
  // unresolved. A trailing "." leaves its separator behind, so C:\DOS\. becomes C:\DOS\.
  for (const Norm& n : norms) EXPECT_EQ(take(path_normalize(n.name)), n.normal) << n.name;

  EXPECT_STREQ(path_filename("C:\\DOS\\X.EXE"), "X.EXE");
  EXPECT_STREQ(path_filename("C:X"), "X");
  EXPECT_STREQ(path_filename("a/b"), "b");
  EXPECT_STREQ(path_filename("plain"), "plain");
  EXPECT_EQ(path_filename(static_cast<const char*>(nullptr)), nullptr);
}

// A name without a root gets the current directory of its own drive: c:x becomes C:\TOOLS\X, but
// d:name becomes D:\NAME. Expansion works on text, so C:\DOS need not exist, and ".." is kept.
TEST(FileLib, Expand) {
  Drives f;
  struct Case {
    const char *name, *full;
  } cases[] = {
      {"c:/dos//x.exe", "C:\\DOS\\X.EXE"}, {"c:x", "C:\\TOOLS\\X"},
      {"\\x", "C:\\X"},                    {"x.y", "C:\\TOOLS\\X.Y"},
      {"C:", "C:\\TOOLS"},                 {"sub\\f", "C:\\TOOLS\\SUB\\F"},
      {"..\\x", "C:\\TOOLS\\..\\X"},       {"C:\\DOS\\.", "C:\\DOS\\"},
      {"d:name", "D:\\NAME"},              {"D:", "D:\\"},
      {"q:x", "<none>"},  // a drive whose directory DOS cannot tell
  };
  for (const Case& c : cases) EXPECT_EQ(take(path_expand(c.name)), c.full) << c.name;
}

// drive_cwd takes 0 for the current drive, a letter in either case, or a number counted from A =
// 1, so 3 is C:. An unmounted drive gives null.
TEST(FileLib, DosQueries) {
  Drives f;
  EXPECT_EQ(take(drive_cwd(0)), "C:\\TOOLS");
  EXPECT_EQ(take(drive_cwd('c')), "C:\\TOOLS");
  EXPECT_EQ(take(drive_cwd(3)), "C:\\TOOLS");
  EXPECT_EQ(take(drive_cwd('D')), "D:\\");
  EXPECT_EQ(take(drive_cwd('Q')), "<none>");
  EXPECT_EQ(take(drive_cwd(40)), "<none>");

  struct Attr {
    const char* name;
    unsigned attr;
  } attrs[] = {
      {"X.EXE", FA_PLAIN_FILE | FA_WRITABLE}, {"D:\\RO.TXT", FA_PLAIN_FILE},
      {"C:\\TOOLS", FA_DIRECTORY | FA_WRITABLE}, {"C:", FA_DIRECTORY},
      {"d:\\", FA_DIRECTORY}, {"Q:", 0}, {"MISSING", 0}, {"", 0},
  };
  // The archive bit is masked out because the table does not state it. An attribute of 0 stands
  // for a name that finds nothing, the empty name included.
  for (const Attr& a : attrs)
    EXPECT_EQ(file_attr(a.name) & ~unsigned(ATTR_ARCHIVE), a.attr) << a.name;

  EXPECT_EQ(take(dos_truename("x.exe")), "C:\\TOOLS\\X.EXE");
  // Cleared first, so that a nonzero error afterwards can only come from the failing call.
  dos_set_error(0);
  EXPECT_EQ(take(dos_truename("Q:\\X")), "<none>");
  EXPECT_NE(dos_error(), 0);
}

TEST(FileLib, CountryUpcase) {
  ShellMachine t{ShellMachine::bare()};
  EXPECT_EQ(nls_upcase(0x84), 0x8E);
  EXPECT_EQ(nls_upcase_filename(0x84), 0x8E);
  EXPECT_EQ(nls_upcase('a'), 'A');
  EXPECT_EQ(nls_upcase('{'), '{');
  EXPECT_EQ(nls_memicmp("Path\x84", "PATH\x8E", 5), 0);
  // The first three letters match once case is folded, so the fourth decides: A sorts before H.
  EXPECT_LT(nls_memicmp("PATA", "path", 4), 0);
  // The tables are read where DOS keeps them: a change there shows at once.
  const nls_block& b = nls_tables();
  ASSERT_TRUE(b.loaded);
  ASSERT_EQ(b.upcase.count, 128);
  // The entry is addressed by the character code itself, so 0x90 lies at off + 0x90 although the
  // table has just 128 entries. The file name table is separate and must not see the change.
  t.m.mem().wb(b.upcase.seg, uint16_t(b.upcase.off + 0x90), 'Z');
  EXPECT_EQ(nls_upcase(0x90), 'Z');
  EXPECT_EQ(nls_upcase_filename(0x90), 0x90);
}

TEST(FileLib, StringHelpers) {
  EXPECT_EQ(take(char_string('q')), "q");
  EXPECT_EQ(take(strdup_n("abcdef", 3)), "abc");
  EXPECT_EQ(take(strdup_n("ab", 9)), "ab");
  char s[] = "dir\\\\\\";
  strip_trailing(s, '\\');
  EXPECT_STREQ(s, "dir");
  // A NUL as the character to strip must leave the string as it is.
  strip_trailing(s, 0);
  EXPECT_STREQ(s, "dir");
  char* slot = strdup("old");
  EXPECT_STREQ(replace_str(&slot, strdup("new")), "new");
  // Frees what shrink_string returns, not slot, as shrinking may move the block.
  EXPECT_EQ(take(shrink_string(slot)), "new");
}

}  // namespace
