// A secondary shell runs with fresh module state and hands the caller's back.
#include <gtest/gtest.h>

#include "dos/search.h"
#include "shell/init.h"
#include "shell/session.h"
#include "shell/shell.h"
#include "testing/shell_machine.h"

namespace {

TEST(Session, SecondaryShellStartsAfreshAndRestoresTheCaller) {
  tessera_testing::ShellMachine::Options o;
  o.tail = " /C echo off";
  tessera_testing::ShellMachine sm(o);
  shell_globals = {};
  echo_flag = 1;
  step_mode = 1;  // the secondary shell would ask about its command otherwise
  last_exit_code = 7;
  init_state = {};

  EXPECT_EQ(run_secondary_shell(), 0);
  EXPECT_EQ(echo_flag, 1);
  EXPECT_EQ(step_mode, 1);
  EXPECT_EQ(last_exit_code, 7);
  EXPECT_EQ(init_state.shell_path, nullptr);
  EXPECT_EQ(sm.c.read("TESSERA.LOG"), "\"Z:\\COMMAND.COM\": /C echo off\r\n");
  shell_globals = {};
}

}  // namespace

TEST(Session, CallersSearchResultSurvivesTheSecondaryShell) {
  // The caller still holds find_which's result (the program it runs) while
  // the secondary shell searches for its own command.
  tessera_testing::ShellMachine::Options o;
  o.tail = " /C nothere";
  tessera_testing::ShellMachine sm(o);
  sm.c.write("PROG.COM", "");
  shell_globals = {};
  init_state = {};
  const char* found = find_which("prog");
  ASSERT_STREQ(found, "PROG.COM");
  EXPECT_EQ(run_secondary_shell(), 0);
  EXPECT_STREQ(found, "PROG.COM");
  shell_globals = {};
}
