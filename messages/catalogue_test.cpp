/*
 * Checks the catalogue at three levels: the bytes that layout_catalogue produces, the form of the
 * source texts, and the COMMAND.COM written by the build step. The layout test walks the index as
 * a reader would and compares each text with its source. The text tests address messages by fixed
 * numbers, so renumbering the catalogue means updating them. The last test needs the built file to
 * exist in TESSERA_ZDRIVE_DIR before it runs.
 */
#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace {

// Reads a little-endian word, the reverse of the layout's put_word: bytes 34 12 give 0x1234. The
// shift binds tighter than the or, so no inner parentheses are needed.
uint16_t word(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }

// Carries the expected offset from entry to entry, so a gap, an overlap or a reordered text shows
// up at the first index entry that is off.
TEST(Catalogue, LayoutIsIdentifierIndexAndGaplessTexts) {
  std::string error;
  std::vector<uint8_t> cat = layout_catalogue(catalogue_texts, &error);
  // An assertion rather than an expectation, because a refused layout returns an empty vector and
  // the reads below would go out of bounds. The layout's own reason is printed on failure.
  ASSERT_EQ(cat.size(), size_t(MSG_ID_LEN + MSG_CATALOGUE_BYTES)) << error;
  // The identifier is spelled out instead of taken from MSG_ID, so a change of that constant is
  // noticed here.
  EXPECT_EQ(std::memcmp(cat.data(), "Quillix", 7), 0);
  const size_t text_area = MSG_ID_LEN + MSG_INDEX_BYTES;
  uint16_t expected_offset = 0;
  for (int n = 0; n < MSG_COUNT; ++n) {
    uint16_t offset = word(cat, MSG_ID_LEN + n * 4), length = word(cat, MSG_ID_LEN + n * 4 + 2);
    EXPECT_EQ(offset, expected_offset) << n;
    EXPECT_EQ(length, std::strlen(catalogue_texts[n]) + 1) << n;
    // The stored length counts the NUL, so the terminator is the last byte of the range and the
    // comparison below covers length - 1 characters.
    EXPECT_EQ(cat[text_area + offset + length - 1], 0) << n;
    EXPECT_EQ(std::memcmp(&cat[text_area + offset], catalogue_texts[n], length - 1), 0) << n;
    expected_offset = uint16_t(offset + length);
  }
  // Pins one length as a plain number, independent of strlen: text 124 has 78 characters plus its
  // NUL.
  EXPECT_EQ(word(cat, MSG_ID_LEN + 124 * 4 + 2), 79);
  // After the loop the running offset is the sum of all lengths, which must fill the text area to
  // the last byte.
  EXPECT_EQ(expected_offset, MSG_CATALOGUE_BYTES - MSG_INDEX_BYTES);
}

// Replaces a single text by one that is a character longer, then by one that is a character
// shorter, to show that the size check works in both directions.
TEST(Catalogue, TextsThatMissTheSizeAreRefused) {
  const char* texts[MSG_COUNT];
  // Copies only the pointers, so entry 85 can be exchanged without touching the shared table.
  std::memcpy(texts, catalogue_texts, sizeof texts);
  // Both strings are built from the original entry before the loop overwrites it, and they outlive
  // the loop because texts holds pointers into them.
  std::string longer = std::string(texts[85]) + "x", shorter(texts[85], std::strlen(texts[85]) - 1);
  for (const std::string* t : {&longer, &shorter}) {
    texts[85] = t->c_str();
    std::string error;
    EXPECT_TRUE(layout_catalogue(texts, &error).empty());
    // Matches the end of both messages, "shorten the texts by 1" and "lengthen the texts by 1".
    EXPECT_THAT(error, HasSubstr("by 1"));
  }
}

TEST(Catalogue, HelpTextsHaveSummaryBlankLineAndSyntax) {
  // The command help starts at number 86; the general messages and the version texts before it do
  // not have this form.
  for (int n = 86; n < MSG_COUNT; ++n) {
    std::string t = catalogue_texts[n];
    size_t first = t.find('\n');
    ASSERT_NE(first, std::string::npos) << n;
    // Two help summaries run over two lines; the blank line follows them.
    size_t blank = t.find("\n\n");
    ASSERT_NE(blank, std::string::npos) << n;
    EXPECT_GT(first, 0u) << n;
    // The character after the blank line must begin the syntax part, so a second blank line fails.
    // In text 87, "Make a beep sound.\n\nBEEP\n", first and blank are both 18 and t[20] is 'B'.
    EXPECT_NE(t[blank + 2], '\n') << n;
    EXPECT_EQ(t.back(), '\n') << n;
  }
}

// Help texts are printed as formats: a stray % would swallow an argument.
// Only FOR and DOSKEY show their % signs, from the first one that starts no
// conversion onwards.
TEST(Catalogue, OnlyForAndDoskeyHelpHoldPercentSigns) {
  // Starts at 82 to include the version, warranty, redistribution and credits texts as well as the
  // command help.
  for (int n = 82; n < MSG_COUNT; ++n) {
    // Text 93, the help for COMMAND, is left out of this check.
    if (n == 93) continue;
    bool has_percent = std::strchr(catalogue_texts[n], '%') != nullptr;
    // Works both ways: a percent sign in another text fails, and so does its absence from 99
    // (DOSKEY) or 102 (FOR).
    EXPECT_EQ(has_percent, n == 99 || n == 102) << n;
  }
}

// Finds the end of the image from the MZ header alone, so the header fields, the stub's size and
// the place of the catalogue are checked against each other.
TEST(Catalogue, BuiltExecutableIsTheStubWithTheCatalogueBehindItsImage) {
  std::ifstream in(std::string(TESSERA_ZDRIVE_DIR) + "/COMMAND.COM", std::ios::binary);
  std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  std::vector<uint8_t> stub = dos_stub_executable();
  // A file that could not be opened reads as empty and stops here, before the comparison and the
  // header reads that need at least the stub's bytes.
  ASSERT_GT(file.size(), stub.size());
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), file.begin()));
  uint16_t last = word(file, 2), pages = word(file, 4);
  // The page count includes a partly used last page, so that page is taken off and its used bytes
  // added: 88 and 1 page give 0 * 512 + 88 = 88. A zero remainder means that the last page is
  // full.
  size_t image_end = last == 0 ? pages * 512u : (pages - 1u) * 512u + last;
  EXPECT_EQ(image_end, stub.size());
  EXPECT_EQ(std::memcmp(&file[image_end], "Quillix", 7), 0);
  // Nothing may follow the catalogue; a truncated write or extra bytes at the end fail here.
  EXPECT_EQ(file.size(), image_end + MSG_ID_LEN + MSG_CATALOGUE_BYTES);
}

}  // namespace
