// Every option that --help lists is documented in the man page and the README.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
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

// The options of the help text: "--name" and "-x" words that begin a line
// or follow a blank, a comma or a bracket.
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> found;
  for (size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 1)) {
    char before = at ? text[at - 1] : '\n';
    if (!std::strchr(" \n,[|", before)) continue;
    size_t start = at + (text.compare(at, 2, "--") == 0 ? 2 : 1), end = start;
    while (end < text.size() && std::islower(static_cast<unsigned char>(text[end]))) ++end;
    if (end == start || (start == at + 1 && end != at + 2)) continue;  // -x is one letter
    found.insert(text.substr(at, end - at));
    at = end;
  }
  return found;
}

TEST(OptionDocs, ManPageAndReadmeListEveryOption) {
  std::set<std::string> help = options_in(kLaunchUsage);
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
