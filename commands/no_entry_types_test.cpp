// A file system whose directory entries carry no type (readdir says
// DT_UNKNOWN, faked by a preload library): links that lead out of the drive
// stay closed to TYPE, COPY and DIR; links inside it still work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/scenario.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::crlf;
using tessera_testing::Drives;

TEST(NoEntryTypes, LinksOutOfTheDriveStayClosed) {
  // The preloaded library reaches only a dynamically linked binary: the
  // sanitizer build's.
  if (TESSERA_BIN_STATIC) GTEST_SKIP() << "the tessera binary is static";
  Drives d;
  tessera_testing::TempDir outside;
  outside.write("SECRET.TXT", "secret\r\n");
  d.put("A.TXT", "a\r\n");
  d.put("SUB/OK.TXT", "ok\r\n");
  symlink(outside.path().c_str(), (d.d / "OUT").c_str());
  symlink(outside.path().c_str(), (d.d / "Outside Link").c_str());
  symlink((outside / "SECRET.TXT").c_str(), (d.d / "LEAK.TXT").c_str());
  symlink("SUB", (d.d / "Link To Sub").c_str());

  const char* asan = getenv("ASAN_OPTIONS");
  std::string saved = asan ? asan : "";
  setenv("LD_PRELOAD", TESSERA_BINARY_DIR "/no_entry_types.so", 1);
  setenv("ASAN_OPTIONS", (saved + ":verify_asan_link_order=0").c_str(), 1);
  std::string out = d.run(
      "type out\\secret.txt\ntype leak.txt\ntype outsid~1\\secret.txt\n"
      "copy a.txt out\\new.txt\ncopy a.txt leak.txt\ndir /b out\ndir /b\ntype linkto~1\\ok.txt");
  unsetenv("LD_PRELOAD");
  setenv("ASAN_OPTIONS", saved.c_str(), 1);

  EXPECT_THAT(out, Not(HasSubstr("\r\nsecret\r\n")));
  EXPECT_THAT(out, HasSubstr(crlf("A.TXT        \nLINKTO~1     \nSUB          \n")));
  EXPECT_THAT(out, HasSubstr(crlf("ok\n")));
  EXPECT_FALSE(outside.exists("new.txt") || outside.exists("NEW.TXT"));
  EXPECT_EQ(outside.read("SECRET.TXT"), "secret\r\n");
}

}  // namespace
