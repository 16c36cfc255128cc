// DOS 8.3 names: the characters they may hold, the blank-padded FCB form that
// wildcard matching works on, and the mapping of host names onto DOS names.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine::dosname {

inline uint8_t upcase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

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

// The DOS name under which a host name is visible: the name upper-cased when it
// already is a valid 8.3 name; none otherwise (such host entries are hidden).
std::optional<std::string> host_to_dos(std::string_view host);

// A canonical component ("NAME.EXT") in FCB form.
Fcb fcb_of(std::string_view canonical);

}  // namespace machine::dosname
