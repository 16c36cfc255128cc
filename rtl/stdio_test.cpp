// Streams over DOS handles, against the real kernel on a temporary drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/io.h"
#include "rtl/stdio.h"
#include "testing/screen_matchers.h"
#include "testing/shell_machine.h"

using tessera_testing::StartsWith;

namespace {

using tessera_testing::ShellMachine;

// Takes characters one at a time up to the end of input, so it shows what fgetc's translation
// leaves.
std::string read_all(rtl::Stream* f) {
  std::string s;
  for (int c; (c = rtl::fgetc(f)) != rtl::EOF_;) s += char(c);
  return s;
}

TEST(Streams, TextModeDropsCarriageReturnsAndStopsAtCtrlZ) {
  ShellMachine sm;
  sm.c.write("T.TXT", "one\r\ntwo\r\r\nthree\x1Atail");
  rtl::Stream* f = rtl::fopen("C:\\T.TXT", "rt");
  ASSERT_NE(f, nullptr);
  char line[16];
  ASSERT_NE(rtl::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  // Five bytes of file, though only four characters came out: the dropped CR still counts.
  EXPECT_EQ(rtl::ftell(f), 5);
  // Both CRs before the LF vanish, and the Ctrl-Z hides the tail.
  EXPECT_EQ(read_all(f), "two\nthree");
  EXPECT_TRUE(rtl::feof(f));
  // The end-of-file mark sticks, so no character comes and fgets gives null.
  EXPECT_EQ(rtl::fgets(line, sizeof line, f), nullptr);
  rtl::fclose(f);

  f = rtl::fopen("C:\\T.TXT", "rb");
  EXPECT_EQ(read_all(f), "one\r\ntwo\r\r\nthree\x1Atail");
  rtl::fclose(f);
}

// fgetline counts what it took, NUL bytes too, and stops at its limit.
TEST(Streams, GetLineCountsNulBytesAndStopsAtTheLimit) {
  ShellMachine sm;
  // The explicit length of 18 keeps the bytes behind the NUL; a plain C string would end after
  // `a`.
  sm.c.write("N.TXT", std::string("a\0b\r\nlonger line\r\n", 18));
  rtl::Stream* f = rtl::fopen("C:\\N.TXT", "rt");
  ASSERT_NE(f, nullptr);
  char buf[8];
  // Five raw bytes, less the CR.
  ASSERT_EQ(rtl::fgetline(buf, sizeof buf, f), 4u);
  EXPECT_EQ(std::string(buf, 4), std::string("a\0b\n", 4));
  // The limit of 8 leaves 7 characters; the rest of the line waits for the next call.
  EXPECT_EQ(rtl::fgetline(buf, sizeof buf, f), 7u);
  EXPECT_STREQ(buf, "longer ");
  EXPECT_EQ(rtl::fgetline(buf, sizeof buf, f), 5u);
  EXPECT_STREQ(buf, "line\n");
  EXPECT_EQ(rtl::fgetline(buf, sizeof buf, f), 0u);
  rtl::fclose(f);
}

// fgetline takes a line as a run of fgetc calls would, whatever the limit,
// across buffer refills (CR and line end on both sides of byte 512), in text
// and binary mode.
TEST(Streams, GetLineTakesWhatFgetcWould) {
  ShellMachine sm;
  // With 509 bytes in front, "ab" ends at byte 511, the CR is byte 512, the last of the first
  // buffer, and the LF opens the second.
  std::string edge(509, 'x');
  const std::string files[] = {
      "one\r\ntwo\r\r\n\r\nthree\x1Atail\r\n",
      edge + "ab\r\ncd\r\n" + std::string(700, 'y') + "\r\n\x1A",
      edge + "a\r\r\r\nb",
      std::string("\0\r\0\n\r", 5) + std::string(1100, 'z'),
  };
  // The limits run from one character per call to more than a whole buffer.
  for (const std::string& text : files)
    for (const char* mode : {"rt", "rb"})
      for (size_t n : {2, 3, 8, 300, 600, 2000}) {
        SCOPED_TRACE(std::string(mode) + " limit " + std::to_string(n));
        sm.c.write("L.TXT", text);
        rtl::Stream* f = rtl::fopen("C:\\L.TXT", mode);
        // A second stream on the same file, with its own position, gives the expected result
        // through fgetc.
        rtl::Stream* g = rtl::fopen("C:\\L.TXT", mode);
        ASSERT_TRUE(f && g);
        std::vector<char> buf(n);
        for (;;) {
          std::string want;
          // The size is tested before fgetc, so no character is taken beyond the limit.
          for (int c; want.size() + 1 < n && (c = rtl::fgetc(g)) != rtl::EOF_;) {
            want += char(c);
            if (c == '\n') break;
          }
          size_t got = rtl::fgetline(buf.data(), n, f);
          // Built with the length, so NUL bytes are compared too.
          ASSERT_EQ(std::string(buf.data(), got), want);
          ASSERT_EQ(buf[got], 0);
          ASSERT_EQ(rtl::ftell(f), rtl::ftell(g));
          ASSERT_EQ(rtl::feof(f), rtl::feof(g));
          if (want.empty()) break;
        }
        rtl::fclose(f);
        rtl::fclose(g);
      }
}

// Positions are bytes of the file, and a seek lands exactly there.
TEST(Streams, TellAndSeekAreBytePositions) {
  ShellMachine sm;
  std::string big;
  // 2890 bytes in all, so the reads cross several buffer refills.
  for (int i = 0; i < 300; ++i) big += "line " + std::to_string(i) + "\r\n";
  sm.c.write("B.TXT", big);
  rtl::Stream* f = rtl::fopen("C:\\B.TXT", "r");
  char line[32];
  long pos[300];
  for (int i = 0; i < 300; ++i) {
    pos[i] = rtl::ftell(f);
    ASSERT_NE(rtl::fgets(line, sizeof line, f), nullptr);
  }
  EXPECT_EQ(rtl::ftell(f), long(big.size()));
  EXPECT_EQ(rtl::fgets(line, sizeof line, f), nullptr);
  // Jumps back and forth after the end was hit, so fseek must lift the end-of-file mark and drop
  // the old buffer.
  for (int i : {250, 3, 0, 299}) {
    ASSERT_EQ(rtl::fseek(f, pos[i], rtl::SEEK_SET_), 0);
    ASSERT_NE(rtl::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(std::string(line), "line " + std::to_string(i) + "\n");
  }
  rtl::fclose(f);
}

TEST(Streams, WritingInTextAndBinaryMode) {
  ShellMachine sm;
  rtl::Stream* f = rtl::fopen("C:\\W.TXT", "w");
  ASSERT_NE(f, nullptr);
  rtl::fprintf(f, "%s=%d\n", "x", -1);
  std::string big(2000, 'z');
  // With the 6 bytes before it this fills the 512-byte buffer three times; fclose writes the last
  // 470.
  EXPECT_EQ(rtl::fwrite(big.data(), 1, big.size(), f), big.size());
  rtl::fclose(f);
  EXPECT_EQ(sm.c.read("W.TXT"), "x=-1\r\n" + big);

  f = rtl::fopen("C:\\W.TXT", "ab");
  rtl::fputs("\nend", f);
  rtl::fclose(f);
  EXPECT_EQ(sm.c.read("W.TXT"), "x=-1\r\n" + big + "\nend");

  f = rtl::fopen("C:\\W.TXT", "r+b");
  rtl::fseek(f, 2, rtl::SEEK_SET_);
  // Buffered only; the fgetc that follows must write it out at position 2 before reading position
  // 3.
  rtl::fputc('!', f);
  EXPECT_EQ(rtl::fgetc(f), '1');
  rtl::fclose(f);
  EXPECT_THAT(sm.c.read("W.TXT"), StartsWith("x=!1\r"));
}

TEST(Streams, FailuresLeaveTheDosError) {
  ShellMachine sm;
  EXPECT_EQ(rtl::fopen("C:\\NOPE.TXT", "r"), nullptr);
  EXPECT_EQ(rtl::last_error(), 2);
  EXPECT_EQ(rtl::fopen("C:\\X", "q"), nullptr);
  // Missing directory, not missing file: code 3 instead of 2.
  EXPECT_EQ(rtl::open("C:\\NODIR\\F", rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_TRUNC), -1);
  EXPECT_EQ(rtl::last_error(), 3);
  int fd = rtl::open("C:\\NEW", rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_EXCL);
  ASSERT_GE(fd, 0);
  rtl::close(fd);
  EXPECT_EQ(rtl::open("C:\\NEW", rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_EXCL), -1);
  // Reading a stream opened for writing only is an error, not an end of file.
  rtl::Stream* w = rtl::fopen("C:\\NEW", "w");
  EXPECT_EQ(rtl::fgetc(w), rtl::EOF_);
  EXPECT_TRUE(rtl::ferror(w));
  EXPECT_FALSE(rtl::feof(w));
  rtl::fclose(w);
}

}  // namespace
