#include "app/shell_tail.h"

#include <strings.h>

#include <algorithm>

#include "shell/cmdline.h"

namespace {

bool needs_quotes(unsigned char c) { return is_blank(c) || is_control(c) || is_quote(c); }

// Where a word that is no option ends outside quotes.
bool ends_word(unsigned char c) {
  return is_blank(c) || is_control(c) || c == '/' || c == ',' || c == ';';
}

bool is_command_switch(const std::string& a) {
  return strcasecmp(a.c_str(), "/C") == 0 || strcasecmp(a.c_str(), "/K") == 0;
}

}  // namespace

std::string quote_shell_word(const std::string& word) {
  if (std::none_of(word.begin(), word.end(), [](char c) { return needs_quotes(uint8_t(c)); }))
    return word;
  // Follows the scanner's quote state: inside quotes only the awaited quote
  // ends them, and another quote character becomes the awaited one.
  std::string out = "\"";
  char quote = '"';
  for (char ch : word) {
    auto c = uint8_t(ch);
    if (quote) {
      if (ch == quote) quote = 0;
      else if (is_quote(c)) quote = ch;
    } else if (is_quote(c)) {
      quote = ch;
    } else if (ends_word(c)) {
      out += '"';
      quote = '"';
    }
    out += ch;
  }
  if (quote) out += quote;
  return out;
}

std::string shell_tail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    bool command_line = i + 1 == args.size() && i > 0 && is_command_switch(args[i - 1]);
    tail += " " + (command_line ? args[i] : quote_shell_word(args[i]));
  }
  return tail;
}
