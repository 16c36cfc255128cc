// ATTRIB through the binary: listing, changing, wildcards, /S, and the
// error levels of bad parameters and missing files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/run_utility.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_utility;
using tessera_testing::TempDir;

// Each case runs as a batch file through run_utility and is compared with the whole screen, so a
// command that changes attributes must print nothing before the listing that follows it. The error
// level is the one left by the last command of the case. Cases of one test share a directory, so
// attributes set by one are still there for the next.
struct AttribCase {
  const char* command;
  const char* screen;
  int errorlevel;
};

TEST(Attrib, ListsAndChangesWithWildcardsAndSubdirectories) {
  TempDir c;
  c.write("A.TXT", "a");
  c.write("B.DAT", "b");
  c.write("SUB/C.TXT", "c");
  c.write("SUB/DEEP/D.TXT", "d");
  // The order matters: +r +h of the second case make A.TXT show SHR in the third, which itself
  // adds only S and A. The fourth clears attributes below SUB alone.
  const AttribCase cases[] = {
      {"attrib *.txt", "             C:\\A.TXT\r\n", 0},
      {"attrib +r +h a.txt\r\nattrib a.txt", "      HR     C:\\A.TXT\r\n", 0},
      {"attrib +s +a *.txt /s\r\nattrib *.txt /s",
       "A    SHR     C:\\A.TXT\r\nA    S       C:\\SUB\\C.TXT\r\nA    S       C:\\SUB\\DEEP\\D.TXT\r\n", 0},
      {"attrib -r -h -s -a sub\\*.* /s\r\nattrib sub\\c.txt", "             C:\\SUB\\C.TXT\r\n", 0},
      {"cd sub > nul\r\nattrib ..\\b.dat", "             C:\\B.DAT\r\n", 0},
      // A name without wildcards can be a directory.
      {"attrib +h sub\r\nattrib sub\r\nattrib -h sub", "      H      C:\\SUB\r\n", 0},
  };
  for (const AttribCase& t : cases) {
    auto r = run_utility(c, t.command);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
  // Read-only is the host's write permission.
  struct stat st;
  // A.TXT is still read-only here, as the later -r reached only SUB. Without the assertion a
  // failed stat would leave st unset.
  ASSERT_EQ(stat((c / "A.TXT").c_str(), &st), 0);
  EXPECT_FALSE(st.st_mode & S_IWUSR);
}

TEST(Attrib, ErrorsHaveTheirLevels) {
  TempDir c;
  c.write("A.TXT", "a");
  // A.TXT exists, so level 2 comes from the parameters and not from a missing file.
  const AttribCase cases[] = {
      {"attrib none.txt", "ATTRIB: File not found - none.txt\r\n", 1},
      {"attrib nodir\\*.*", "ATTRIB: Path not found - nodir\\*.*\r\n", 1},
      {"attrib +q a.txt", "ATTRIB: Invalid parameter - +q\r\n", 2},
      {"attrib +rh a.txt", "ATTRIB: Invalid parameter - +rh\r\n", 2},
      {"attrib a.txt b.txt", "ATTRIB: Invalid parameter - b.txt\r\n", 2},
      {"attrib /x", "ATTRIB: Invalid switch - /x\r\n", 2},
      {"attrib /sx", "ATTRIB: Invalid switch - /sx\r\n", 2},
  };
  for (const AttribCase& t : cases) {
    auto r = run_utility(c, t.command);
    EXPECT_EQ(r.screen, t.screen) << t.command;
    EXPECT_EQ(r.errorlevel, t.errorlevel) << t.command;
  }
  auto help = run_utility(c, "attrib /?");
  EXPECT_THAT(help.screen, HasSubstr("ATTRIB [+R|-R]"));
  EXPECT_EQ(help.errorlevel, 0);
}

}  // namespace
