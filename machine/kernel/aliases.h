// Short aliases for host names that DOS cannot show as they are: long names,
// names with characters a DOS name cannot hold, and case twins. An alias is up
// to six letters of the name, ~, a number and up to three letters of the
// extension. Given the names in byte order, the numbers depend only on the
// directory's names, so an unchanged directory gets the same aliases every run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace machine::dosname {

class AliasMaker {
 public:
  // `taken` holds the DOS names in use; each alias made joins it.
  explicit AliasMaker(std::unordered_set<std::string>* taken) : taken_(taken) {}
  std::string make(std::string_view host);

 private:
  std::unordered_set<std::string>* taken_;
  std::unordered_map<std::string, uint32_t> last_;  // last number given, by stem
};

}  // namespace machine::dosname
