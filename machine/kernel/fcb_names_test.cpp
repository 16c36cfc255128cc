// FCB name fields as programs fill them by hand: never a path (a \, /, : or
// dot gives AL=FFh and changes nothing), and a * in a field of the old or
// the new name of a rename stands for the rest of that field as ?s.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The names below the drive's root, sorted, directories with a slash.
std::string tree(const std::string& root) {
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (rel != "FCBNAME.COM" && rel.rfind("state", 0) != 0) names.push_back(rel);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (auto& n : names) out += n + " ";
  return out;
}

TEST(FcbNames, NameFieldsHoldNoPathAndStarsFillTheirField) {
  const struct {
    const char* call;
    int status;
    const char* tree;  // afterwards, from A.TXT ABC.TXT SUB/B.TXT
  } cases[] = {
      {"C SUB\\IN__TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"C ..\\OUT__TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"C C:X______TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"C SUB/X____TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"C NEW_____TXT", 0, "A.TXT ABC.TXT NEW.TXT SUB SUB/B.TXT "},
      {"O SUB\\B___TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"D SUB\\B___TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"R A_______TXT SUB\\A___TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"R A_______TXT ..______TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},
      {"R *_______TXT *_______BAK", 0, "A.BAK ABC.BAK SUB SUB/B.TXT "},
      {"R A*______TXT B*______???", 0, "B.TXT BBC.TXT SUB SUB/B.TXT "},
      {"R ABC_____T*_ X*______*__", 0, "A.TXT SUB SUB/B.TXT XBC.TXT "},
      {"R AB??????TXT ??X?????TXT", 0, "A.TXT ABX.TXT SUB SUB/B.TXT "},
      {"R ABC_____TXT ?_______TXT", 0xFF, "A.TXT ABC.TXT SUB SUB/B.TXT "},  // onto A.TXT
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    tessera_testing::TempDir d;
    d.write("FCBNAME.COM", tessera_testing::dosprog("FCBNAME.COM"));
    d.write("A.TXT", "a");
    d.write("ABC.TXT", "abc");
    d.mkdir("SUB");
    d.write("SUB/B.TXT", "b");
    auto r = tessera_testing::run_tessera(
        {"--drive", "C=" + d.path(), "/C", std::string("fcbname ") + c.call});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(tree(d.path()), c.tree);
  }
}

}  // namespace
