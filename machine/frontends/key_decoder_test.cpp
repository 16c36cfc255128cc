/*
 * Checks which BIOS key words come out of given byte strings, comparing scan code and character
 * but not the shift-state bits. Table rows go through decode(), which hands a fresh decoder all
 * its bytes in one feed. The last two tests drive one decoder by hand, because they are about what
 * it holds from one feed or call to the next.
 */
#include "machine/frontends/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine {
namespace {

// With flush on, the default, an ESC at the very end comes out as a key, as the second row of
// KeysBothWays needs; with it off the ESC would stay behind and the list would be one key short.
std::vector<uint16_t> decode(std::string_view bytes, bool stream, bool flush = true) {
  KeyDecoder d(stream);
  d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::vector<uint16_t> keys;
  while (auto k = d.next(flush)) keys.push_back(k->code);
  return keys;
}

struct Case {
  const char* bytes;
  std::vector<uint16_t> keys;
};

TEST(KeyDecoder, KeysBothWays) {
  const Case cases[] = {
      {"aZ1 ~", {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x297E}},
      {"\r\t\x08\x7f\x1b", {0x1C0D, 0x0F09, 0x0E08, 0x0E08, 0x011B}},
      {"\x03\x01\x1a\x1d", {0x2E03, 0x1E01, 0x2C1A, 0x1B1D}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1bOA\x1bOH\x1bOF", {0x4800, 0x4700, 0x4F00}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {0x3B00, 0x3E00, 0x3F00, 0x4400, 0x8500, 0x8600}},
      {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
      {"\x1b[1;5D\x1b[1;5C\x1b[1;3A\x1b[3;5~\x1b[Z", {0x7300, 0x7400, 0x9800, 0x9300, 0x0F00}},
      {"\x1b[1;2P\x1b[15;5~\x1b[24;3~", {0x5400, 0x6200, 0x8C00}},
      {"\xc3\xa9\xe2\x95\x94\xc2\xa0", {0x0082, 0x00C9, 0x00FF}},  // é ╔ nbsp
      {"\xe2\x82\xac!", {0x0221}},                                 // € has no byte: dropped
      {"\xff\x80", {0x00FF, 0x0080}},                              // not UTF-8: the bytes
      {"\x1b[99~x", {0x011B, 0x1A5B, 0x0A39, 0x0A39, 0x297E, 0x2D78}},  // unknown: Esc, then text
  };
  // Each row must give the same keys in both modes, so a plain LF and ESC followed by a letter
  // have no place here: LineEndsAndAltDiffer has those.
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, true), c.keys) << "stream: " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decode(c.bytes, false), c.keys) << "terminal: " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, LineEndsAndAltDiffer) {
  const Case stream[] = {
      {"a\nb\r\nc\r\rd\n\n", {0x1E61, 0x1C0D, 0x3062, 0x1C0D, 0x2E63, 0x1C0D, 0x1C0D, 0x2064, 0x1C0D, 0x1C0D}},
      {"\x1bx", {0x011B, 0x2D78}},
  };
  for (const Case& c : stream) EXPECT_EQ(decode(c.bytes, true), c.keys) << c.bytes;
  // An Alt key has character 00h. For x the scan code stays 2Dh (2D78h becomes 2D00h), but Alt-1
  // is 7800h, not the 02h of a plain 1.
  const Case terminal[] = {
      {"\n", {0x1C0A}},
      {"\x1bx\x1b" "1\x1b=", {0x2D00, 0x7800, 0x8300}},
  };
  for (const Case& c : terminal) EXPECT_EQ(decode(c.bytes, false), c.keys) << c.bytes;
}

TEST(KeyDecoder, SequenceCutShortWaitsUnlessFlushed) {
  KeyDecoder d(true);
  auto feed = [&](std::string_view s) { d.feed(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  // The feed ends inside a sequence: x comes out, ESC [ 1 ; waits, and "5A" then completes it to
  // 8D00h. That second feed in turn leaves two of the three bytes of a UTF-8 character waiting.
  feed("x\x1b[1;");
  EXPECT_EQ(d.next(false)->code, 0x2D78);
  EXPECT_FALSE(d.next(false));
  feed("5A\xe2\x95");
  EXPECT_EQ(d.next(false)->code, 0x8D00);
  EXPECT_FALSE(d.next(false));
  feed("\x94\r");
  EXPECT_EQ(d.next(false)->code, 0x00C9);
  EXPECT_EQ(d.next(false)->code, 0x1C0D);
  feed("\n\x1b");  // the LF of a CR LF split across reads is no second Enter
  EXPECT_FALSE(d.next(false));
  EXPECT_EQ(d.next(true)->code, 0x011B);
  EXPECT_FALSE(d.pending());
}

// Peeking leaves every key in place, a CR LF pair and a cut-short sequence too.
TEST(KeyDecoder, PeekLeavesTheKeyForNext) {
  KeyDecoder d(true);
  const std::string bytes = "\r\n\x03" "a\x1b[";
  d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::vector<uint16_t> keys;
  // Peeking comes first in each round, so a peek that took a byte or changed the CR state would
  // show as a different key from next().
  for (;;) {
    auto peeked = d.peek(false);
    auto k = d.next(false);
    ASSERT_EQ(peeked.has_value(), k.has_value());
    if (!k) break;
    EXPECT_EQ(peeked->code, k->code);
    keys.push_back(k->code);
  }
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x1C0D, 0x2E03, 0x1E61}));
  EXPECT_EQ(d.next(true)->code, 0x011B);  // the cut-short sequence is still there
}

}  // namespace
}  // namespace machine
