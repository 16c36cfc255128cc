// Code page 437, the PC's character set, and its Unicode glyphs.
#pragma once
#include <cstdint>
#include <string>

namespace machine::cp437 {

// The glyph a byte shows on screen (control codes included).
uint16_t to_unicode(uint8_t b);
// That glyph in UTF-8.
const std::string& glyph_utf8(uint8_t b);
// For byte streams: bytes below 80h as they are, the others as UTF-8 glyphs.
const std::string& stream_utf8(uint8_t b);
// The byte for a Unicode code point typed on the host, or -1 when the code
// page has none.
int from_unicode(uint32_t cp);

}  // namespace machine::cp437
