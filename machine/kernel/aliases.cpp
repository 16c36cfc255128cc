#include "machine/kernel/aliases.h"

#include "machine/kernel/dosname.h"
#include "machine/text/cp437.h"

namespace machine::dosname {

namespace {

// The host name in code page 437, '_' for what the code page lacks.
std::string cp437_or_blank(std::string_view host) {
  std::string out;
  for (size_t i = 0; i < host.size();) {
    uint32_t cp;
    if (!decode_utf8(host, &i, &cp)) {
      ++i;
      out.push_back('_');
      continue;
    }
    int b = cp437::from_unicode(cp);
    out.push_back(cp < 0x80 ? char(cp) : b >= 0x80 ? char(b) : '_');
  }
  return out;
}

// Up to n letters of s that a DOS name can hold: upper case, blanks and dots
// dropped, other characters as '_'.
std::string letters(std::string_view s, size_t n) {
  std::string out;
  for (char c : s) {
    if (out.size() == n) break;
    if (c == ' ' || c == '.') continue;
    out.push_back(name_char(uint8_t(c)) ? char(upcase(uint8_t(c))) : '_');
  }
  return out;
}

}  // namespace

std::string AliasMaker::make(std::string_view host) {
  std::string name = cp437_or_blank(host);
  size_t lead = name.find_first_not_of('.');
  name.erase(0, lead == std::string::npos ? name.size() : lead);
  size_t dot = name.rfind('.');
  std::string base = letters(std::string_view(name).substr(0, dot), 6);
  std::string ext = dot == std::string::npos ? "" : letters(std::string_view(name).substr(dot + 1), 3);
  if (base.empty()) base.push_back('_');  // (assigning "_" trips a false -Wrestrict)
  uint32_t& n = last_[base + '.' + ext];
  for (;;) {
    std::string digits = std::to_string(++n);
    std::string alias = base.substr(0, 7 - digits.size()) + '~' + digits;
    if (!ext.empty()) alias += '.' + ext;
    if (taken_->insert(alias).second) return alias;
  }
}

}  // namespace machine::dosname
