// Host names that are no DOS names (long names, case twins, UTF-8 letters)
// through the real shell: DIR, CD, TYPE, TRUENAME, COPY, DEL and REN on them.
#include <gtest/gtest.h>

#include <string>

#include "testing/scenario.h"

namespace {

using tessera_testing::crlf;
using tessera_testing::Drives;

// DIR /B pads each name to 13 columns (characters, not UTF-8 bytes).
std::string bare(std::initializer_list<const char*> names) {
  std::string s;
  for (std::string n : names) {
    size_t chars = 0;
    for (char c : n) chars += (uint8_t(c) & 0xC0) != 0x80;
    s += n + std::string(13 - chars, ' ') + "\n";
  }
  return s;
}

TEST(HostNames, LongNamesAndCaseTwinsTakeAliases) {
  Drives d;
  d.put("Program Files/inner.txt", "inner\r\n");
  d.put("readme.markdown", "md\r\n");
  d.put("NOTES.TXT", "upper\r\n");
  d.put("notes.txt", "lower\r\n");
  d.put("Long name two.txt", "two\r\n");  // made first: the numbers go by name, not by age
  d.put("Long name one.txt", "one\r\n");
  EXPECT_EQ(d.run("dir /b\ncd progra~1\ntype inner.txt\ntruename inner.txt\ncd ..\n"
                  "type notes~1.txt\ntype longna~1.txt\ntype longna~2.txt"),
            crlf("\n" +
                 bare({"LONGNA~1.TXT", "LONGNA~2.TXT", "NOTES.TXT", "NOTES~1.TXT", "PROGRA~1",
                       "README~1.MAR"}) +
                 "CHDIR: 'progra~1'\ninner\nD:\\PROGRA~1\\INNER.TXT\nCHDIR: '..'\n"
                 "lower\none\ntwo\n"));
  EXPECT_EQ(d.run("copy readme~1.mar copy.txt\ndel notes~1.txt\nren readme~1.mar readme.md\n"
                  "copy progra~1\\inner.txt progra~1\\second.txt"),
            crlf("\nreadme~1.mar => D:\\COPY.TXT\nprogra~1\\inner.txt => D:\\PROGRA~1\\SECOND.TXT\n"));
  EXPECT_EQ(d.read("COPY.TXT"), "md\r\n");
  EXPECT_EQ(d.read("README.MD"), "md\r\n");
  EXPECT_EQ(d.read("Program Files/SECOND.TXT"), "inner\r\n");
  EXPECT_FALSE(d.exists("readme.markdown") || d.exists("notes.txt"));
  EXPECT_EQ(d.read("NOTES.TXT"), "upper\r\n");  // the host names nobody renamed stay
  EXPECT_TRUE(d.exists("Long name one.txt"));
}

// A host name with a leading dot is hidden on the host, and so to DOS:
// DIR leaves it out, DIR /A, ATTRIB and CD reach it, and ATTRIB -H shows it
// for good.
TEST(HostNames, DotNamesAreHidden) {
  Drives d;
  d.put("a.txt", "a\r\n");
  d.put(".cache", "");
  d.put(".git/config", "");
  EXPECT_EQ(d.run("dir /b\ndir /b /a\nz:\\attrib cache~1\ncd git~1\ndir /b /a"),
            crlf("\n" + bare({"A.TXT"}) + bare({"A.TXT", "CACHE~1", "GIT~1"}) +
                 "      H      D:\\CACHE~1\nCHDIR: 'git~1'\n" + bare({"CONFIG"})));
  std::string shown = d.run("z:\\attrib -h cache~1\ndir /b");
  if (shown == crlf("\n" + bare({"A.TXT"})))
    GTEST_SKIP() << "no user xattrs on this file system: the dot name stays hidden";
  EXPECT_EQ(shown, crlf("\n" + bare({"A.TXT", "CACHE~1"})));
  EXPECT_EQ(d.run("dir /b"), crlf("\n" + bare({"A.TXT", "CACHE~1"})));
}

TEST(HostNames, ANameBecomesAnAliasWhenATwinAppears) {
  Drives d;
  d.put("data.txt", "lower\r\n");
  EXPECT_EQ(d.run("dir /b\ntype data.txt"), crlf("\n" + bare({"DATA.TXT"}) + "lower\n"));
  d.put("DATA.TXT", "upper\r\n");  // sorts first byte by byte: it takes the plain name
  EXPECT_EQ(d.run("dir /b\ntype data.txt\ntype data~1.txt"),
            crlf("\n" + bare({"DATA.TXT", "DATA~1.TXT"}) + "upper\nlower\n"));
}

TEST(HostNames, Utf8NamesShowInTheCodePageAndDosNamesReachTheHostInUtf8) {
  Drives d;
  d.put("caf\xC3\xA9.txt", "cafe\r\n");             // é is in code page 437 (82h, upper case 90h)
  d.put("\xE6\x97\xA5\xE6\x9C\xAC.txt", "jp\r\n");  // 日本 is not: an alias
  d.put("bad\xFF.txt", "raw\r\n");                  // no UTF-8 at all: an alias
  // The batch file holds code page 437 bytes.
  EXPECT_EQ(d.run("dir /b\ntype caf\x82.txt\ntype __~1.txt\ntype bad_~1.txt\n"
                  "copy caf\x82.txt \x82t\x82.txt"),
            crlf("\n" + bare({"BAD_~1.TXT", "CAF\xC3\x89.TXT", "__~1.TXT"}) +
                 "cafe\njp\nraw\ncaf\xC3\xA9.txt => D:\\\xC3\x89T\xC3\x89.TXT\n"));
  EXPECT_EQ(d.read("\xC3\x89T\xC3\x89.TXT"), "cafe\r\n");  // ÉTÉ.TXT
  EXPECT_EQ(d.run("ren \x90t\x90.txt \x81.txt\ndel caf\x90.txt"), crlf("\n"));
  EXPECT_EQ(d.read("\xC3\x9C.TXT"), "cafe\r\n");  // Ü.TXT
  EXPECT_FALSE(d.exists("caf\xC3\xA9.txt") || d.exists("\xC3\x89T\xC3\x89.TXT"));
}

}  // namespace
