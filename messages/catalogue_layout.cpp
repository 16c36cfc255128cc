/*
 * Turns the numbered texts into the packed catalogue image and builds the DOS program that carries
 * it. The layout is computed in two passes: the first only adds up the lengths and refuses any
 * total that misses the fixed text area, the second fills the index and the texts with one running
 * offset. The stub is independent of the catalogue; its header counts just its own bytes, so a
 * catalogue appended to it stays outside the image that DOS loads. Both builders store their
 * 16-bit fields through put_word.
 */
#include "messages/catalogue.h"

#include <cstring>

namespace {

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12. The vector must
// already reach past at + 1, since nothing is grown here.
void put_word(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

}  // namespace

// On success *error is left untouched, so callers tell failure by the empty result. Every entry of
// texts must be a valid string, as each one goes to strlen.
std::vector<uint8_t> layout_catalogue(const char* const texts[MSG_COUNT], std::string* error) {
  constexpr size_t kTextArea = MSG_CATALOGUE_BYTES - MSG_INDEX_BYTES;
  size_t total = 0;
  // The + 1 counts the closing NUL, which is stored with each text: "Nothing to do.\n" has 15
  // characters and takes 16 bytes.
  for (int n = 0; n < MSG_COUNT; ++n) total += std::strlen(texts[n]) + 1;
  // The match must be exact in both directions. A longer total would make the copies below run
  // past the end of the vector, and a shorter one would leave unused bytes behind the last text.
  if (total != kTextArea) {
    *error = "the message texts take " + std::to_string(total) + " bytes, the catalogue holds " +
             std::to_string(kTextArea) + " (" +
             (total > kTextArea ? "shorten" : "lengthen") + " the texts by " +
             std::to_string(total > kTextArea ? total - kTextArea : kTextArea - total) + ")";
    return {};
  }
  // MSG_CATALOGUE_BYTES covers index and texts but not the identifier, which is therefore added
  // here.
  std::vector<uint8_t> out(MSG_ID_LEN + MSG_CATALOGUE_BYTES);
  std::memcpy(out.data(), MSG_ID, MSG_ID_LEN);
  size_t text_at = MSG_ID_LEN + MSG_INDEX_BYTES;
  // Offsets count from the start of the text area, not of the catalogue, so text 0 has offset 0.
  // They are 16-bit words, which limits the text area they can address.
  uint16_t offset = 0;
  for (int n = 0; n < MSG_COUNT; ++n) {
    uint16_t length = uint16_t(std::strlen(texts[n]) + 1);
    // Each index entry is four bytes, offset then length. Texts 0 and 1 both take 23 bytes with
    // their NUL, so the index begins (0, 23), (23, 23) and text 2 starts at 46.
    put_word(out, MSG_ID_LEN + n * 4, offset);
    put_word(out, MSG_ID_LEN + n * 4 + 2, length);
    // The length includes the NUL, so the terminator is copied along and a text can be used in
    // place as a C string.
    std::memcpy(out.data() + text_at + offset, texts[n], length);
    offset = uint16_t(offset + length);
  }
  return out;
}

// The image is 14 bytes of code followed directly by the notice. The header fields not set below
// stay zero, which means no relocations, and CS:IP and SS at 0, so execution starts at the first
// code byte.
std::vector<uint8_t> dos_stub_executable() {
  // DOS function 09h prints up to the '$' and does not show it; without it the output would run on
  // into whatever follows in memory.
  static const char kNotice[] = "This program needs the Tessera machine.\r\n$";
  constexpr uint16_t kHeaderBytes = 32;
  // Serves as both the code size and the notice's offset within the segment. A changed instruction
  // sequence has to change this number too, or DX points to the wrong place.
  constexpr uint8_t kMsgOffset = 14;
  // DOS starts an MZ program with DS at its PSP, so DS is first loaded from CS to make DS:DX reach
  // the notice. In the last call AH = 4Ch ends the program and AL = 01h is the exit code.
  const uint8_t code[kMsgOffset] = {
      0x0E,                    // push cs
      0x1F,                    // pop ds
      0xBA, kMsgOffset, 0x00,  // mov dx, notice
      0xB4, 0x09,              // mov ah, 09h
      0xCD, 0x21,              // int 21h
      0xB8, 0x01, 0x4C,        // mov ax, 4C01h
      0xCD, 0x21,              // int 21h
  };
  // The - 1 drops the C string's NUL, as '$' already ends the notice: 32 + 14 + 42 = 88 bytes.
  const size_t size = kHeaderBytes + sizeof code + sizeof kNotice - 1;
  std::vector<uint8_t> out(size, 0);
  std::memcpy(&out[kHeaderBytes], code, sizeof code);
  std::memcpy(&out[kHeaderBytes + sizeof code], kNotice, sizeof kNotice - 1);
  out[0] = 'M';
  out[1] = 'Z';
  // Together with the page count this tells DOS where the image ends; 88 bytes give 88 and 1 page.
  // A remainder of 0 stands for a full last page, so 512 bytes would give 0 and 1 page.
  put_word(out, 2, uint16_t(size % 512));            // bytes in the last page
  put_word(out, 4, uint16_t((size + 511) / 512));    // pages
  put_word(out, 8, kHeaderBytes / 16);               // header paragraphs
  put_word(out, 10, 0x0010);                         // minimum extra: the stack
  put_word(out, 12, 0xFFFF);                         // maximum extra
  // The stack grows down from 256 bytes into the load segment, above the 56 bytes of code and
  // notice. The 16 extra paragraphs requested above guarantee that this memory is there.
  put_word(out, 16, 0x0100);                         // SP (SS relative 0)
  put_word(out, 24, 0x001C);                         // relocation table offset
  return out;
}
