// What crosses between the host and the shell as text: the output stream's
// line ends and code page (the arguments: host_arguments_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::run_tessera_as_is;
using tessera_testing::TempDir;

TEST(HostStreams, Utf8OutputEndsLinesWithLf) {
  TempDir c;
  c.write("UNIX.TXT", "lf\nonly\n");
  c.write("DOS.TXT", "cr\r\nlf\r\n");
  const std::vector<std::string> drive = {"--drive", "C=" + c.path()};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), drive.begin(), drive.end());
    return more;
  };
  EXPECT_EQ(run_tessera_as_is(with({"/C", "type", "dos.txt"})).out,
            "cr\nlf\n\n");
  EXPECT_EQ(run_tessera_as_is(with({"/C", "type", "unix.txt"})).out, "lf\nonly\n\n");
  EXPECT_EQ(run_tessera_as_is(with({"/C", "echo", "caf\xC3\xA9"})).out, "caf\xC3\xA9\n\n");
  // --raw keeps every byte, --crlf the DOS line ends in UTF-8.
  EXPECT_EQ(run_tessera_as_is(with({"--raw", "/C", "echo", "caf\x82"})).out, "caf\x82\r\n\r\n");
  EXPECT_EQ(run_tessera_as_is(with({"--crlf", "/C", "echo", "caf\xC3\xA9"})).out,
            "caf\xC3\xA9\r\n\r\n");
  // A typed session: the echoed keys too.
  std::string typed = run_tessera_as_is(drive, "echo one\n").out;
  EXPECT_THAT(typed, HasSubstr("\nC:\\>echo one\none\n\nC:\\>"));
  EXPECT_THAT(typed, Not(HasSubstr("\r")));
}

}  // namespace
