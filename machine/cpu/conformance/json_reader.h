// A small pull reader for JSON text: the caller walks objects and arrays in
// the order it expects them, without building a tree. Malformed text throws.
#pragma once
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace machine::sst {

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // An object: begin_object(), then next_key() until it returns false.
  void begin_object() { expect('{'); first_ = true; }
  bool next_key(std::string_view& key) {
    if (!more('}')) return false;
    key = string();
    expect(':');
    return true;
  }
  // An array: begin_array(), then next_item() before each value until false.
  void begin_array() { expect('['); first_ = true; }
  bool next_item() { return more(']'); }

  // A string's raw text (escapes are kept as written).
  std::string_view string() {
    expect('"');
    const char* start = p_;
    while (p_ < end_ && *p_ != '"') p_ += (*p_ == '\\') ? 2 : 1;
    if (p_ >= end_) fail("unterminated string");
    return {start, size_t(p_++ - start)};
  }
  int64_t integer() {
    skip_blanks();
    bool neg = p_ < end_ && *p_ == '-';
    if (neg) ++p_;
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') fail("number expected");
    int64_t v = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      if (v > (INT64_MAX - 9) / 10) fail("number too large");
      v = v * 10 + (*p_++ - '0');
    }
    return neg ? -v : v;
  }
  // Skips one value of any kind.
  void skip() {
    skip_blanks();
    if (p_ >= end_) fail("value expected");
    switch (*p_) {
      case '{': {
        begin_object();
        std::string_view k;
        while (next_key(k)) skip();
        return;
      }
      case '[':
        begin_array();
        while (next_item()) skip();
        return;
      case '"': string(); return;
      default:
        while (p_ < end_ && (std::isalnum(uint8_t(*p_)) || *p_ == '-' || *p_ == '+' || *p_ == '.'))
          ++p_;
        return;
    }
  }
  bool done() {
    skip_blanks();
    return p_ >= end_;
  }

 private:
  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  void expect(char c) {
    skip_blanks();
    if (p_ >= end_ || *p_ != c) fail(std::string("expected '") + c + "'");
    ++p_;
  }
  // After an opening bracket or a value: true when another member follows.
  bool more(char close) {
    skip_blanks();
    if (p_ < end_ && *p_ == close) {
      ++p_;
      first_ = false;
      return false;
    }
    if (!first_) expect(',');
    first_ = false;
    return true;
  }
  [[noreturn]] void fail(const std::string& what) { throw std::runtime_error("JSON: " + what); }

  const char* p_;
  const char* end_;
  bool first_ = false;
};

}  // namespace machine::sst
