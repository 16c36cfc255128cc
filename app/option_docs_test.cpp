// Every option that --help lists is documented in the man page and the README.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/launch_options.h"

namespace {

std::string read_source(const std::string& name) {
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> options_in(const std::string& text, const std::string& dash) {
  std::set<std::string> found;
  std::regex option("(^|[^a-z\\\\-])(" + dash + dash + "[a-z]+|" + dash + "[a-z])\\b");
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i)
    found.insert((*i)[2]);
  return found;
}

TEST(OptionDocs, ManPageAndReadmeListEveryOption) {
  std::set<std::string> help = options_in(kLaunchUsage, "-");
  ASSERT_GE(help.size(), 12u);  // the scan itself works
  std::string man = read_source("app/tessera.1");
  std::string readme = read_source("README.md");
  for (const std::string& o : help) {
    std::string roff;
    for (char c : o) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man.find(roff), std::string::npos) << o << " is missing from app/tessera.1";
    EXPECT_NE(readme.find(o), std::string::npos) << o << " is missing from README.md";
  }
}

}  // namespace
