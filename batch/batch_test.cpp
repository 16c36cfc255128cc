// Batch files through the real shell: parameters, SHIFT, CALL, GOTO, files
// that change while they run, and files of any content.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/scenario.h"

namespace {

using tessera_testing::crlf;
using tessera_testing::Drive;

// One row of a table test: the files put on a drive, the command the shell runs there, and
// everything it should print. The expected texts open with an empty line because a read made while
// echo is on puts out a line end first. Even an empty batch file shows it, and so does one that
// begins with @echo off.
struct Scenario {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // LF made CR LF
  const char* command;  // the /C command
  const char* expected;  // LF made CR LF
};

// settled: the files and the drive get day-old time stamps and a pause
// before the run, so that the kernel trusts its checks of what it holds of
// them; otherwise they run fresh, as just written.
void run_table(const std::vector<Scenario>& table, bool settled = false) {
  // Each row gets a drive of its own, since some of these batch files rewrite or delete themselves
  // and the next row must not see that.
  for (const Scenario& s : table) {
    Drive d;
    for (auto& [name, text] : s.files) d.put(name, crlf(text));
    if (settled) {
      timespec old[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
      for (auto& [name, text] : s.files) utimensat(AT_FDCWD, (d / name).c_str(), old, 0);
      // The directory is stamped after the files are in place, because creating an entry in it
      // would set its time to the present again.
      utimensat(AT_FDCWD, d.path().c_str(), old, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    EXPECT_EQ(d.run(s.command), crlf(s.expected)) << s.what << (settled ? " (settled)" : "");
  }
}

// In the SHIFT row, "run a b c" shifted once makes %0 a, %1 b and %2 c. Three more shifts bring
// the count to 4, past the last parameter, so both brackets are empty. Five SHIFT DOWN then take
// the count from 4 to 0, where the fifth changes nothing, and %0 is the file name again.
TEST(BatchScenario, ParametersAndShift) {
  run_table({
      {"parameters, missing ones empty, %0 fully qualified",
       {{"sub/run.bat", "@echo off\necho %0 [%1] [%2] [%3] [%4] [%9]\n"}},
       "sub\\run a b c",
       "\nC:\\SUB\\RUN.BAT [a] [b] [c] [] []\n"},
      {"%0 of a file found in the current directory",
       {{"go.bat", "@echo off\ncd batch >nul\nrun\n"}, {"batch/run.bat", "echo %0\n"}},
       "go",
       "\nC:\\BATCH\\RUN.BAT\n"},
      {"SHIFT, SHIFT past the end, SHIFT DOWN down to and at 0",
       {{"run.bat",
         "@echo off\nshift\necho %0 %1 %2\nshift\nshift\nshift\necho [%0] [%1]\n"
         "shift down\nshift DOWN\nshift Down\nshift down\nshift down\necho %0 %1\n"}},
       "run a b c",
       "\na b c\n[] []\nC:\\RUN.BAT a\n"},
      {"quotes and separators in the parameter line",
       {{"run.bat", "@echo off\necho [%1] [%2] [%3]\n"}},
       "run \"x y\",z;w",
       "\n[x y] [z] [w]\n"},
      {"%% and a lone % in a batch line",
       {{"run.bat", "@echo off\necho 100%% 50% off\n"}},
       "run",
       "\n100% 50 off\n"},
  });
}

// The bare echo lines print the echo state, which shows that c.bat's @echo on ends with c.bat. In
// the CALL row without a batch file, %1 still gives p only if the context that CALL pushed is
// gone. The endless recursion prints one message, not one per level: CALL is the last line of
// rec.bat, so the outer copies have nothing left to run while they unwind.
TEST(BatchScenario, CallNestingAndEchoStates) {
  run_table({
      {"CALL three deep: own parameters, echo restored on return",
       {{"a.bat", "@echo off\necho A1 %1\ncall b.bat b1 b2\necho A2 %1 %2\n"},
        {"b.bat", "echo B1 %1 %2\ncall c c1\necho\necho B2 %0 %1\n"},
        {"c.bat", "@echo on\n@echo C1 %1\n@echo\n"}},
       "a x y",
       "\nA1 x\nB1 b1 b2\n\nC1 c1\n\nECHO is on\n\nECHO is off\nB2 C:\\B.BAT b1\nA2 x y\n"},
      {"a batch file started without CALL abandons its caller",
       {{"a.bat", "@echo off\necho A1\nb x\necho A2\n"}, {"b.bat", "echo B %1\n"}},
       "a",
       "\nA1\nB x\n"},
      {"CALL of a command that is no batch file leaves no context behind",
       {{"a.bat", "@echo off\ncall echo one\ncall\necho %1\n"}},
       "a p",
       "\none\np\n"},
      {"CALL of a missing batch file goes on with the caller",
       {{"a.bat", "@echo off\ncall nothere\necho after\n"}},
       "a",
       "\nBad command or filename.\nafter\n"},
      {"a batch file that CALLs itself for ever runs out of memory and unwinds",
       {{"rec.bat", "@echo off\ncall rec\n"}, {"a.bat", "@echo off\ncall rec\necho after\n"}},
       "a",
       "\nOut of memory error.\nafter\n"},
  });
}

// The first row visits :SECOND, then :first, then :END, and from there runs on through the lower
// :second label, whose text shows that both searches stopped at the first match from the top. In
// the counter loop n grows from x to xxx, so the third pass leaves it.
TEST(BatchScenario, Goto) {
  run_table({
      {"labels in any case, from the top, label words end at blanks",
       {{"run.bat",
         "@echo off\ngoto Second\necho skipped\n:first\necho first\ngoto end\n"
         ":SECOND extra words\necho second\ngoto :  FiRsT\n:END rem\necho end\n"
         ":second\necho not the first match\n"}},
       "run",
       "\nsecond\nfirst\nend\nnot the first match\n"},
      {"a missing label ends only the called file",
       {{"a.bat", "@echo off\ncall b\necho A2\n"},
        {"b.bat", "goto nowhere\necho B\n:elsewhere\n"}},
       "a",
       "\nBatchfile \"C:\\B.BAT\" does not contain label \"nowhere\".\nA2\n"},
      {"GOTO without a label ends the file (echo comes back on at once)",
       {{"run.bat", "@echo off\necho 1\ngoto :\necho 2\n"}},
       "run",
       "\n1\nNo label specified for GOTO.\n\n"},
      {"GOTO loop with a counter in the environment",
       {{"run.bat",
         "@echo off\n:loop\nset n=%n%x\nif %n%==xxx goto done\ngoto loop\n:done\n"
         "echo %n%\n"}},
       "run",
       "\nxxx\n"},
  });
}

TEST(BatchScenario, LinesAndLabels) {
  // With the 5 characters of "echo " in front, the lines come to exactly 254 and 255 characters,
  // one on each side of the limit.
  std::string long_ok(254 - 5, 'x'), long_bad(255 - 5, 'x');
  // The expected text built with + is a temporary, and the row keeps only its c_str() pointer. It
  // stays valid because the table is built inside this call; a table stored in a variable first
  // would hold a dangling pointer.
  run_table({
      {"blank lines, label lines, lone @ and a last line without line end",
       {{"run.bat", "@echo off\n   \n:label\n@\n  @  echo a  \necho last"}},
       "run",
       "\na\nlast\n"},
      {"a line of 254 characters runs, one of 255 ends the file",
       {{"run.bat", "@echo off\necho " + long_ok + "\necho " + long_bad + "\necho no\n"}},
       "run",
       ("\n" + long_ok + "\nLine #3 in batchfile 'C:\\RUN.BAT' too long.\n").c_str()},
      {"an empty batch file runs nothing",
       {{"run.bat", ""}},
       "run",
       "\n"},
      {"echoed lines show the prompt, @ lines do not",
       {{"run.bat", "echo hi\n@echo quiet\n"}},
       "run",
       "\nC:\\>echo hi\nhi\n\nquiet\n\n"},
  });
}

TEST(BatchScenario, FileChangesWhileRunning) {
  const std::string shifted = "@echo off\nrem " + std::string(23, 'x') + "\necho shifted\n";
  // The reader closes the file between lines and keeps only a byte position, so each row changes
  // the file under that position. In rw.bat the position is 28 when the file has shrunk to the 5
  // bytes of "rem" and its line end, so the next read finds nothing.
  const std::vector<Scenario> table = {
      {"a line appended while the file runs is read",
       {{"grow.bat", "@echo off\necho one\necho echo new>>grow.bat\necho old\n"}},
       "grow",
       "\none\nold\nnew\n"},
      {"a file rewritten shorter ends at the stored position",
       {{"rw.bat", "@echo off\necho rem>rw.bat\necho never\n"}},
       "rw",
       "\n"},
      {"a file copied over itself goes on at the same byte position",
       {{"cp.bat", "@echo off\ncopy /y new.txt cp.bat >nul\necho old\n"},
        {"new.txt", "@echo off\ncopy /y new.txt cp.bat >nul\necho new\n"}},
       "cp",
       "\nnew\n"},
      {"a file that deletes itself ends at its next line",
       {{"self.bat", "@echo off\necho one\ndel self.bat\necho two\n"}},
       "self",
       "\none\nBatchfile \"C:\\SELF.BAT\" not found.\n"},
      {"earlier lines rewritten longer move what the stored position finds",
       {{"mv.bat", "@echo off\ncopy /y two.txt mv.bat >nul\necho old\n"}, {"two.txt", shifted}},
       "mv",
       "\nshifted\n"},
  };
  // The same rows run on files just written and on files with old time stamps, and the output must
  // not depend on which.
  run_table(table);
  run_table(table, true);
}

TEST(BatchScenario, AnyContentEndsCleanly) {
  Drive d;
  // NUL bytes (the line ends at the NUL), control and high bytes, Ctrl-Z.
  using namespace std::string_literals;
  // The s suffix applies to the whole joined literal and keeps the text behind the NUL, which a
  // plain char pointer would lose. The literal is split after \x1a because the e of "echo" is a
  // hex digit and would become part of the escape.
  d.put("bin.bat", "@echo off\r\necho a\0b\r\nrem \x01\x80\xff\x7f\r\n:\x80\xfe\r\n"
                   "echo z\x1a" "echo never\r\n"s);
  // The NUL hides the b, and Ctrl-Z ends the file before "echo never".
  EXPECT_EQ(d.run("bin"), crlf("\na\nz\n"));
  d.put("big.bat", "@echo off\r\n" + std::string(100000, 'y') + "\r\necho after\r\n");
  // The overlong line ends the file, so "after" is not printed.
  EXPECT_EQ(d.run("big"), crlf("\nLine #2 in batchfile 'C:\\BIG.BAT' too long.\n"));
}

}  // namespace
