// Assertions on what a screen or a file shows. gmock's string matchers print
// the whole text when they fail, where comparing find() with npos would
// print two numbers:
//   EXPECT_THAT(r.out, HasSubstr("File not found\r\n"));
#pragma once
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessera_testing {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The texts appear in this order, each behind the end of the one before.
class InOrderMatcher : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit InOrderMatcher(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  bool MatchAndExplain(const std::string& s, ::testing::MatchResultListener* l) const override {
    size_t at = 0;
    for (const std::string& t : texts_) {
      size_t found = s.find(t, at);
      if (found == std::string::npos) {
        *l << "which lacks " << ::testing::PrintToString(t)
           << (at ? " behind the texts before it" : "");
        return false;
      }
      at = found + t.size();
    }
    return true;
  }
  void DescribeTo(std::ostream* os) const override {
    *os << "has substrings in this order " << ::testing::PrintToString(texts_);
  }
  void DescribeNegationTo(std::ostream* os) const override {
    *os << "does not have substrings in this order " << ::testing::PrintToString(texts_);
  }

 private:
  std::vector<std::string> texts_;
};

inline ::testing::Matcher<const std::string&> HasSubstrsInOrder(std::vector<std::string> texts) {
  return ::testing::MakeMatcher(new InOrderMatcher(std::move(texts)));
}

// The text appears exactly n times (not overlapping).
class TimesMatcher : public ::testing::MatcherInterface<const std::string&> {
 public:
  TimesMatcher(std::string text, size_t n) : text_(std::move(text)), n_(n) {}
  bool MatchAndExplain(const std::string& s, ::testing::MatchResultListener* l) const override {
    size_t seen = 0;
    for (size_t at = s.find(text_); at != std::string::npos; at = s.find(text_, at + text_.size()))
      ++seen;
    *l << "which holds it " << seen << " times";
    return seen == n_;
  }
  void DescribeTo(std::ostream* os) const override {
    *os << "has substring " << ::testing::PrintToString(text_) << " " << n_ << " times";
  }
  void DescribeNegationTo(std::ostream* os) const override {
    *os << "does not have substring " << ::testing::PrintToString(text_) << " " << n_ << " times";
  }

 private:
  std::string text_;
  size_t n_;
};

inline ::testing::Matcher<const std::string&> HasSubstrTimes(std::string text, size_t n) {
  return ::testing::MakeMatcher(new TimesMatcher(std::move(text), n));
}

}  // namespace tessera_testing
