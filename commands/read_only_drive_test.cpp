// Writes to a read-only drive through the binary: each is refused with the
// command's access-denied text, no critical-error question eats the script's
// keys, and the host directory stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::run_tessera;
using tessera_testing::TempDir;

TEST(ReadOnlyDrive, EveryWriteIsRefusedWithItsUsualText) {
  TempDir c;
  c.write("A.TXT", "kept\r\n");
  c.mkdir("SUB");
  struct {
    const char* command;
    const char* shown;  // standard error is the screen too
  } cases[] = {
      {"md new", "MKDIR: 'new'\r\nMKDIR: Permission denied\r\n"},
      {"rd sub", "RMDIR: 'sub'\r\nRMDIR: Permission denied\r\n"},
      {"ren a.txt b.txt", "rename: Permission denied\r\n"},
      {"del a.txt", "C:\\A.TXT: Permission denied\r\nno file removed.\r\n"},
      {"copy a.txt b.txt", "Unable to open file 'C:\\B.TXT'\r\n"},
      {"echo x > b.txt", "Can not redirect output to file b.txt.\r\n"},
      {"echo x >> a.txt", "Can not redirect output to file a.txt.\r\n"},
      {"z:\\attrib +r a.txt", "ATTRIB: Access denied - C:\\A.TXT\r\n"},
      {"z:\\xcopy a.txt sub",
       "C:\\A.TXT\r\nXCOPY: Access denied - C:\\SUB\\A.TXT\r\n0 File(s) copied\r\n"},
  };
  for (const auto& k : cases) {
    // A key after the command would answer a question if one came.
    auto r = run_tessera({"--drive", "C=" + c.path() + ",ro"}, std::string(k.command) + "\nf\n");
    EXPECT_THAT(r.out, HasSubstr(std::string(k.command) + "\r\n" + k.shown +
                                 "\r\nC:\\>f\r\nBad command or filename."));
  }
  EXPECT_EQ(c.read("A.TXT"), "kept\r\n");
  EXPECT_TRUE(c.exists("SUB"));
  EXPECT_FALSE(c.exists("NEW") || c.exists("B.TXT"));
}

}  // namespace
