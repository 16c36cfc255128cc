/*
 * Pins down the formatter through snprintf, where no stream or DOS handle takes part, and the
 * texts strerror gives for DOS error codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "rtl/stdio.h"

namespace {

// Results must stay under 256 characters; snprintf would cut a longer one.
template <typename... A>
std::string fmt(const char* f, A... a) {
  char buf[256];
  rtl::snprintf(buf, sizeof buf, f, a...);
  return buf;
}

TEST(Format, SixteenBitIntegers) {
  EXPECT_EQ(fmt("%d", 40000), "-25536");
  EXPECT_EQ(fmt("%u", -1), "65535");
  // 70000 - 65536 = 4464: only the low 16 bits count.
  EXPECT_EQ(fmt("%u", 70000), "4464");
  EXPECT_EQ(fmt("%x %X", 0x1abcd, 0xbeef), "abcd BEEF");
  // 3000000000 - 4294967296, the low 32 bits read as signed.
  EXPECT_EQ(fmt("%ld", 3000000000L), "-1294967296");
  EXPECT_EQ(fmt("%lu", 4294967295UL), "4294967295");
  EXPECT_EQ(fmt("%lu", -1L), "4294967295");
}

TEST(Format, WidthsAndFlags) {
  EXPECT_EQ(fmt("[%5d]", -42), "[  -42]");
  EXPECT_EQ(fmt("[%-5d]", 42), "[42   ]");
  // The zeros stand behind the sign, and the sign counts towards the width.
  EXPECT_EQ(fmt("[%05d]", -42), "[-0042]");
  EXPECT_EQ(fmt("%02d-%02d-%d", 3, 7, 1999), "03-07-1999");
  EXPECT_EQ(fmt("%2d:%02d", 9, 5), " 9:05");
  EXPECT_EQ(fmt("[%-10s]", "alias"), "[alias     ]");
  EXPECT_EQ(fmt("[%3s]", "long text"), "[long text]");
  EXPECT_EQ(fmt("[%13lu]", 123456789UL), "[    123456789]");
  EXPECT_EQ(fmt("[%13ld]", -2800L), "[        -2800]");
  EXPECT_EQ(fmt("0x%04x", 0x1f), "0x001f");
  EXPECT_EQ(fmt("%c%c", 'a', 'p'), "ap");
  EXPECT_EQ(fmt("%.3s", "abcdef"), "abc");
  EXPECT_EQ(fmt("100%%"), "100%");
}

// A `%` that starts no valid conversion ends formatting: the rest is literal.
TEST(Format, InvalidConversionCopiesTheRest) {
  EXPECT_EQ(fmt("use %variable and %%variable %s", "x"), "use %variable and %%variable %s");
  // `%1-` reads a width of 1 and then meets `-`, which is no conversion letter.
  EXPECT_EQ(fmt("%d then %1-%9", 5), "5 then %1-%9");
  EXPECT_EQ(fmt("trailing %"), "trailing %");
}

TEST(Format, ErrorTexts) {
  EXPECT_STREQ(rtl::strerror(2), "No such file or directory");
  // Several codes share one text, so a text does not tell the code.
  EXPECT_STREQ(rtl::strerror(18), "No such file or directory");
  EXPECT_STREQ(rtl::strerror(5), "Permission denied");
  EXPECT_STREQ(rtl::strerror(16), "Permission denied");
  EXPECT_STREQ(rtl::strerror(15), "Cross-device link");
  EXPECT_STREQ(rtl::strerror(99), "Unknown error");
}

}  // namespace
