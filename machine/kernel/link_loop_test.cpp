// Links that lead back to a directory on their own path (the drive's root,
// the directory itself, an ancestor) are not entered: DOS sees no such
// entry, so every walk of the tree ends and sees each file once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tessera_testing::HasSubstr;
using tessera_testing::Not;
using tessera_testing::run_tessera;
using tessera_testing::TempDir;

// C: holds A.TXT and SUB\B.TXT, with a link to the root beside them and a
// link to SUB's parent inside SUB. With `pair`, SUB\SIDE leads into OTHER,
// a sibling, and OTHER\BACK back into SUB: a loop two links long.
struct LoopTree : TempDir {
  explicit LoopTree(bool pair = false) {
    write("A.TXT", std::string(100000, 'a'));
    mkdir("SUB");
    write("SUB/B.TXT", "b");
    fs::create_directory_symlink(".", path() + "/SELF");
    fs::create_directory_symlink("..", path() + "/SUB/UP");
    if (!pair) return;
    mkdir("OTHER");
    write("OTHER/C.TXT", "c");
    fs::create_directory_symlink("../OTHER", path() + "/SUB/SIDE");
    fs::create_directory_symlink("../SUB", path() + "/OTHER/BACK");
  }
  tessera_testing::TesseraRun run(const std::string& command, const std::string& d = "") const {
    std::vector<std::string> args = {"--drive", "C=" + path()};
    if (!d.empty()) args.insert(args.end(), {"--drive", "D=" + d});
    args.insert(args.end(), {"/C", command});
    return run_tessera(args, "", "", 10000);
  }
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::string> files_below(const std::string& dir) {
  std::vector<std::string> found;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) found.push_back(fs::relative(e.path(), dir).string());
  std::sort(found.begin(), found.end());
  return found;
}

const char* const kWalks[] = {"dir /s /b c:\\", "attrib /s c:\\*.txt", "tree c:\\ /f /a"};

TEST(LinkLoops, TreeWalksEndAndSeeEachFileOnce) {
  const LoopTree c;
  for (const char* walk : kWalks) {
    SCOPED_TRACE(walk);
    auto r = c.run(walk);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, Not(HasSubstr("SELF")));
    EXPECT_THAT(r.out, Not(HasSubstr("UP")));
    EXPECT_EQ(count(r.out, "A.TXT"), 1u) << r.out;
    EXPECT_EQ(count(r.out, "B.TXT"), 1u) << r.out;
  }
  // Nor are the links there by name.
  for (const char* command : {"cd SELF", "dir SUB\\UP", "type SELF\\A.TXT"}) {
    auto r = c.run(command);
    EXPECT_THAT(r.out, Not(HasSubstr("aaaa"))) << command;
    EXPECT_THAT(r.out, Not(HasSubstr("B.TXT"))) << command;
  }
  TempDir d;
  auto r = c.run("xcopy c:\\ d:\\copy /s /e /y", d.path());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(files_below(d.path()), (std::vector<std::string>{"COPY/A.TXT", "COPY/SUB/B.TXT"}));
}

// Each link of the pair leads to a directory off the other's path, so each
// shows once: the walk sees the sibling's files through it, and stops where
// the next link would lead back onto the path.
TEST(LinkLoops, ALoopOfTwoLinksEnds) {
  const LoopTree c(true);
  for (const char* walk : kWalks) {
    auto r = c.run(walk);
    ASSERT_FALSE(r.timed_out) << walk;
    EXPECT_EQ(count(r.out, "B.TXT"), 2u) << r.out;
    EXPECT_EQ(count(r.out, "C.TXT"), 2u) << r.out;
  }
  TempDir d;
  auto r = c.run("xcopy c:\\ d:\\copy /s /e /y", d.path());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(files_below(d.path()),
            (std::vector<std::string>{"COPY/A.TXT", "COPY/OTHER/BACK/B.TXT", "COPY/OTHER/C.TXT",
                                      "COPY/SUB/B.TXT", "COPY/SUB/SIDE/C.TXT"}));
}

}  // namespace
