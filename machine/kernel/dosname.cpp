/*
 * Turns names between three forms: UTF-8 as the host keeps them, "NAME.EXT" in code page 437, and
 * the 11-byte field form that templates are compared in. A host name is converted to the code page
 * first and then checked, so its lengths count characters, not UTF-8 bytes. A name typed by a
 * program is cut to 8 and 3 characters, while a host name that is too long is refused. Nothing
 * here keeps state between calls.
 */
#include "machine/kernel/dosname.h"

#include <cstring>

#include "machine/text/cp437.h"

namespace machine::dosname {

// Accented letters with an upper-case form get it, the others lose their accent.
const uint8_t kUpper437[128] = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

bool name_char(uint8_t c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the NUL that ends its string, so a zero byte has to be ruled out first. The
  // dot is not in the set: callers split at it before they check.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

namespace {

// Fills one field (base or extension) of width n from s.
bool fill_field(std::string_view s, bool wild, char* field, size_t n, bool* has_wild) {
  size_t at = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (wild && c == '*') {
      while (at < n) field[at++] = '?';
      if (has_wild) *has_wild = true;
      return true;  // the rest of the field is covered by the star
    }
    if (wild && c == '?') {
      if (has_wild) *has_wild = true;
    } else if (!name_char(c)) {
      return false;
    }
    // Characters past the width are dropped but still checked above, so a bad character fails the
    // name even where it would be cut.
    if (at < n) field[at++] = char(upcase(c));
  }
  return true;
}

}  // namespace

bool decode_utf8(std::string_view s, size_t* i, uint32_t* cp) {
  auto b = uint8_t(s[*i]);
  // 0 extra bytes stands for ASCII and for a byte that cannot lead a character; the next line
  // tells them apart.
  int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
  if (b >= 0x80 && extra == 0) return false;
  if (extra && *i + size_t(extra) >= s.size()) return false;
  // The lead byte gives its low bits, each further byte six more: C3 A9 is 3, then 3 << 6 | 29h =
  // E9h.
  uint32_t v = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : extra == 1 ? b & 0x1Fu : b;
  for (int k = 1; k <= extra; ++k) {
    auto c = uint8_t(s[*i + size_t(k)]);
    if ((c & 0xC0) != 0x80) return false;
    v = v << 6 | (c & 0x3Fu);
  }
  *i += size_t(extra) + 1;
  *cp = v;
  return true;
}

bool cp437_of_utf8(std::string_view utf8, std::string* out) {
  out->clear();
  // The loop has no step of its own: decode_utf8 moves i past each character it accepts.
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    if (!decode_utf8(utf8, &i, &cp)) return false;
    if (cp < 0x80) {
      out->push_back(char(cp));
      continue;
    }
    int b = cp437::from_unicode(cp);
    if (b < 0x80) return false;  // not in the code page, or only as a control glyph
    out->push_back(char(b));
  }
  return true;
}

bool to_fcb(std::string_view comp, bool wild, Fcb& out, bool* has_wild) {
  out.fill(' ');
  if (has_wild) *has_wild = false;
  size_t dot = comp.find('.');
  std::string_view base = comp.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : comp.substr(dot + 1);
  // ".TXT" and "A.B.C" are refused, but "NAME." passes with a blank extension.
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  return fill_field(base, wild, out.data(), 8, has_wild) &&
         fill_field(ext, wild, out.data() + 8, 3, has_wild);
}

std::string from_fcb(const Fcb& f) {
  std::string s;
  // The first blank ends a field, so "README  TXT" becomes "README.TXT".
  for (int i = 0; i < 8 && f[i] != ' '; ++i) s.push_back(f[i]);
  if (f[8] != ' ') {
    s.push_back('.');
    for (int i = 8; i < 11 && f[i] != ' '; ++i) s.push_back(f[i]);
  }
  return s;
}

// Case is not folded, so both sides must be upper case already. "*" alone leaves the template's
// extension blank and so matches only names without one.
bool matches(const Fcb& tmpl, const Fcb& name) {
  for (int i = 0; i < 11; ++i)
    if (tmpl[i] != '?' && tmpl[i] != name[i]) return false;
  return true;
}

std::optional<std::string> host_to_dos(std::string_view utf8) {
  std::string host;
  if (!cp437_of_utf8(utf8, &host)) return std::nullopt;
  size_t dot = host.find('.');
  size_t base_len = dot == std::string_view::npos ? host.size() : dot;
  size_t ext_len = dot == std::string_view::npos ? 0 : host.size() - dot - 1;
  if (base_len == 0 || base_len > 8 || ext_len > 3) return std::nullopt;
  if (dot != std::string_view::npos && ext_len == 0) return std::nullopt;
  std::string dos;
  for (size_t i = 0; i < host.size(); ++i) {
    uint8_t c = uint8_t(host[i]);
    if (i == dot) {
      dos.push_back('.');
      continue;
    }
    // A second dot ends up here and is refused, since only the first is let through above.
    if (!name_char(c)) return std::nullopt;
    dos.push_back(char(upcase(c)));
  }
  return dos;
}

std::string dos_to_host(std::string_view dos) {
  std::string host;
  for (char c : dos) host += uint8_t(c) < 0x80 ? std::string(1, c) : cp437::glyph_utf8(uint8_t(c));
  return host;
}

Fcb fcb_of(std::string_view canonical) {
  Fcb f;
  f.fill(' ');
  // Split at the dot like other names, these two would lose their base and come out wrong.
  if (canonical == "." || canonical == "..") {
    for (size_t i = 0; i < canonical.size(); ++i) f[i] = '.';
    return f;
  }
  size_t dot = canonical.find('.');
  std::string_view base = canonical.substr(0, dot);
  for (size_t i = 0; i < base.size() && i < 8; ++i) f[i] = base[i];
  if (dot != std::string_view::npos)
    for (size_t i = dot + 1, j = 8; i < canonical.size() && j < 11; ++i, ++j) f[j] = canonical[i];
  return f;
}

}  // namespace machine::dosname
