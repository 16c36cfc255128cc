// --errexit: a scripted session ends at the first command that fails, with
// status 1 for a failure the shell reports and a program's own exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::Not;

namespace {

using tessera_testing::dosprog_path;
using tessera_testing::run_tessera;
using tessera_testing::TempDir;

struct Drive : TempDir {
  Drive() {
    std::filesystem::copy_file(dosprog_path("ERRLVL.COM"), *this / "ERRLVL.COM");
    write("HELLO.TXT", "hello\r\n");
  }
  tessera_testing::TesseraRun run(std::vector<std::string> args, const std::string& keys = "") {
    args.insert(args.begin(), {"--drive", "C=" + path()});
    return run_tessera(args, keys);
  }
};

TEST(Errexit, EachKindOfFailureEndsTheSession) {
  Drive c;
  const struct {
    const char* line;
    int status;
  } cases[] = {
      {"nosuch", 1},                 // Bad command or filename.
      {"cd nodir", 1},               // a nonzero status
      {"copy nofile x.txt", 1},      // an error message with status 0
      {"del nofile", 1},
      {"type nofile | find \"x\"", 1},  // a stage of a pipe
      {"echo x > nodir\\f.txt", 1},  // a redirection that cannot be set up
      {"set nosuch=", 1},
      {"errlvl 3", 3},               // a program's exit code
      {"errlvl 255", 255},
  };
  for (const auto& k : cases) {
    auto run = c.run({"-e"}, std::string("echo before\n") + k.line + "\necho after\n");
    EXPECT_EQ(run.status, k.status) << k.line;
    EXPECT_THAT(run.out, HasSubstr("before")) << k.line;
    EXPECT_THAT(run.out, Not(HasSubstr("after\r\n"))) << k.line << "\n" << run.out;
    // Without the option the session goes on, as DOS does.
    run = c.run({}, std::string(k.line) + "\necho after\n");
    EXPECT_THAT(run.out, HasSubstr("after\r\n")) << k.line;
  }
}

// What the batch reader reports ends the session too.
TEST(Errexit, ABatchFileThatCannotGoOnEndsIt) {
  Drive c;
  c.write("JUMP.BAT", "@echo off\r\ngoto nowhere\r\necho skipped\r\n");
  c.write("LONG.BAT", "@echo off\r\necho " + std::string(300, 'x') + "\r\n");
  for (const char* batch : {"jump", "long"}) {
    auto run = c.run({"-e"}, std::string(batch) + "\necho after\n");
    EXPECT_EQ(run.status, 1) << batch << run.out;
    EXPECT_THAT(run.out, Not(HasSubstr("after\r\n"))) << batch;
  }
}

TEST(Errexit, ABatchFileStopsAtItsFailingLine) {
  Drive c;
  c.write("BUILD.BAT", "@echo off\r\necho step 1\r\ncall STEP.BAT\r\necho step 3\r\n");
  c.write("STEP.BAT", "errlvl 0\r\ncopy hello.txt out.txt > nul\r\nerrlvl 7\r\necho unreached\r\n");
  auto run = c.run({"--errexit", "/C", "build"});
  EXPECT_EQ(run.status, 7);
  EXPECT_THAT(run.out, HasSubstr("step 1"));
  EXPECT_THAT(run.out, Not(HasSubstr("unreached")));
  EXPECT_THAT(run.out, Not(HasSubstr("step 3")));
  EXPECT_TRUE(c.exists("OUT.TXT"));
}

// What does not fail: conditions that are false, loops, pipes that succeed,
// a program that ends with 0. The script runs to its end.
TEST(Errexit, CommandsThatSucceedDoNotStopIt) {
  Drive c;
  auto run = c.run({"-e"},
                   "if exist nofile del nofile\n"
                   "if errorlevel 1 echo no\n"
                   "for %a in (x y) do echo %a\n"
                   "type hello.txt | find \"hello\"\n"
                   "set X=1\n"
                   "errlvl 0\n"
                   "dir /b hello.txt\n"
                   "echo done\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr("done\r\n"));
}

}  // namespace
