// DOS 8.3 names: the characters they may hold, the blank-padded FCB form that
// wildcard matching works on, and the mapping of host names onto DOS names.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine::dosname {

// Upper case of 80h-FFh in code page 437, for file names as for text.
extern const uint8_t kUpper437[128];

inline uint8_t upcase(uint8_t c) {
  return c >= 0x80 ? kUpper437[c - 0x80] : c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}

// A character that may stand in a name (bytes from 80h up are ordinary characters).
bool name_char(uint8_t c);

// Name and extension, upper case, padded with blanks: "README  TXT".
using Fcb = std::array<char, 11>;

// One path component in FCB form. A base longer than 8 or an extension longer
// than 3 characters is cut, as DOS does. With `wild`, ? and * are taken (* fills
// its field with ?) and *has_wild tells whether any was seen. False for a
// component that is no valid name.
bool to_fcb(std::string_view comp, bool wild, Fcb& out, bool* has_wild = nullptr);

// "NAME.EXT" (no dot without an extension).
std::string from_fcb(const Fcb& f);

// ? in the template matches any character, blanks included.
bool matches(const Fcb& tmpl, const Fcb& name);

// One UTF-8 character at s[*i] (advanced past it); false for bytes that are no UTF-8.
bool decode_utf8(std::string_view s, size_t* i, uint32_t* cp);
// UTF-8 text in code page 437; false when it is no UTF-8 or holds a character
// that the code page lacks.
bool cp437_of_utf8(std::string_view utf8, std::string* out);

// The DOS name under which a host name is visible as it is: the name in code
// page 437 (from UTF-8), upper-cased, when that is a valid 8.3 name; none
// otherwise (such an entry gets an alias).
std::optional<std::string> host_to_dos(std::string_view host);

// The host name of a name DOS creates: code page 437 letters in UTF-8.
std::string dos_to_host(std::string_view dos);

// A canonical component ("NAME.EXT") in FCB form.
Fcb fcb_of(std::string_view canonical);

}  // namespace machine::dosname
