// A secondary shell runs with fresh module state and hands the caller's back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dos/int86.h"
#include "dos/machine_link.h"
#include "dos/search.h"
#include "dos/session_state.h"
#include "machine/kernel/exec.h"
#include "messages/catalogue.h"
#include "shell/init.h"
#include "shell/session.h"
#include "shell/shell.h"
#include "testing/crlf.h"
#include "testing/dosprog.h"
#include "testing/shell_machine.h"

namespace {

using tessera_testing::crlf;

std::string basename(const std::string& path) { return std::filesystem::path(path).filename(); }

// The bytes of every swapped state, by name.
std::vector<std::pair<std::string, std::string>> snapshot() {
  std::vector<std::pair<std::string, std::string>> states;
  for (const SessionSlot* s = SessionSlot::first(); s; s = s->next())
    if (s->data())
      states.emplace_back(s->name(), std::string(static_cast<const char*>(s->data()), s->size()));
  return states;
}

// Names of the states whose bytes differ from the snapshot.
std::string changed_since(const std::vector<std::pair<std::string, std::string>>& before) {
  std::string names;
  auto now = snapshot();
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != before[i]) names += now[i].first + " ";
  return names;
}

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

// COMMAND /C inside a batch file inside COMMAND /C, twice over from a FOR
// loop through CALL: each secondary shell starts with fresh state (echo on,
// no aliases), and each caller finds every registered state byte for byte
// as it left it (its batch files and their parameters, the FOR loop, the
// CALL stack, echo off, its alias), the DOS memory as before, and the host
// memory of the secondary shells (aliases, a batch file left by EXIT) given
// back, which the sanitizer build checks. A /C shell with echo on ends its
// command with a blank line.
TEST(Session, NestedSecondaryShellsLeaveEveryCallerAsItWas) {
  tessera_testing::ShellMachine::Options o;
  o.tail = " /C outer a b";
  tessera_testing::ShellMachine sm(o);
  sm.c.write("EATMEM.COM", tessera_testing::dosprog("EATMEM.COM"));
  sm.c.write("OUTER.BAT", crlf("@echo off\nalias ll=echo caller alias\neatmem >> log.txt\n"
                               "for %%i in (1 2) do call mid %%i %1\n"
                               "echo outer %1 %2 >> log.txt\necho >> log.txt\nll >> log.txt\n"
                               "eatmem >> log.txt\n"));
  sm.c.write("MID.BAT", crlf("echo mid %1 %2 >> log.txt\ncommand /c inner %1\n"
                             "echo back %1 %2 >> log.txt\necho >> log.txt\n"));
  sm.c.write("INNER.BAT", crlf("echo >> log.txt\nll >> log.txt\nalias ll=echo inner alias\n"
                               "for %%j in (x) do call deep %%j\necho inner %1 >> log.txt\nexit\n"));
  sm.c.write("DEEP.BAT", crlf("command /c echo deepest %1 >> log.txt\n"));

  std::string changed;
  int shells = 0;
  sm.m.kernel().exec().add_native_program({dos_stub_executable(), [&](uint16_t psp) {
    ++shells;
    uint16_t caller = dos::shell_psp();
    auto before = snapshot();
    dos::attach(&sm.m, psp);
    int code = run_secondary_shell();
    dos::attach(&sm.m, caller);
    changed += changed_since(before);
    return code;
  }, machine::FirstProcess{}.block_paras});

  shell_globals = {};
  init_state = {};
  auto before = snapshot();
  EXPECT_EQ(run_secondary_shell(), 0);
  EXPECT_EQ(changed_since(before), "");
  EXPECT_EQ(changed, "");
  EXPECT_EQ(shells, 4);

  std::string log = sm.c.read("LOG.TXT");
  std::string memory = log.substr(0, 6);
  EXPECT_EQ(log, crlf(memory.substr(0, 4) + "\n"
                      "mid 1 a\nECHO is on\nBad command or filename.\ndeepest x\n\ninner 1\n"
                      "back 1 a\nECHO is off\n"
                      "mid 2 a\nECHO is on\nBad command or filename.\ndeepest x\n\ninner 2\n"
                      "back 2 a\nECHO is off\n"
                      "outer a b\nECHO is off\ncaller alias\n") +
                     memory);
  shell_globals = {};
}

// The shell's libraries: all of the build's but the machine's and the launcher's.
std::string shell_libraries() {
  namespace fs = std::filesystem;
  std::string names;
  for (const auto& e : fs::directory_iterator(TESSERA_BINARY_DIR)) {
    std::string n = e.path().filename();
    if (n.rfind("libtessera_", 0) == 0 && n.ends_with(".a") && n != "libtessera_machine.a" &&
        n != "libtessera_app.a")
      names += " " + e.path().string();
  }
  if (!names.empty()) return names;
  // Shared libraries (the sanitizer build): their objects, one by one.
  for (const char* lib : {"tessera_shell.dir", "tessera_door.dir"}) {
    fs::path dir = fs::path(TESSERA_BINARY_DIR) / "CMakeFiles" / lib;
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.path().extension() == ".o") names += " " + e.path().string();
  }
  return names;
}

// Every writable global of the shell's libraries, as "file:name".
std::set<std::string> library_globals() {
  std::set<std::string> found;
  std::string command = "objdump -t -C" + shell_libraries();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return found;
  std::string object;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) {
    std::string line(buf, strcspn(buf, "\n"));
    // A member: "nls.cpp.o:     file format elf64-x86-64".
    size_t colon = line.find(".o:");
    if (colon != std::string::npos && line.find("file format") != std::string::npos) {
      object = line.substr(0, colon);
      object = object.substr(object.rfind('/') + 1);
      continue;
    }
    // A symbol: address, seven flag characters, section, tab, size, name.
    if (line.size() < 26 || line[16] != ' ' || line[23] != 'O') continue;
    size_t tab = line.find('\t', 25);
    if (tab == std::string::npos) continue;
    std::string section = line.substr(25, tab - 25);
    bool writable = (section.rfind(".bss", 0) == 0 || section.rfind(".data", 0) == 0 ||
                     section.rfind(".tbss", 0) == 0 || section.rfind(".tdata", 0) == 0) &&
                    section.rfind(".data.rel.ro", 0) != 0;
    size_t name_at = line.find(' ', tab + 1);
    if (!writable || name_at == std::string::npos) continue;
    std::string name = line.substr(name_at + 1);
    if (name.rfind(".hidden ", 0) == 0) name = name.substr(8);
    if (size_t scope = name.rfind("::"); scope != std::string::npos) name = name.substr(scope + 2);
    if (name.rfind("__", 0) == 0 || name.rfind("DW.ref.", 0) == 0) continue;  // the compiler's
    found.insert(object + ":" + name);
  }
  pclose(p);
  return found;
}

// Every writable global of the shell is either swapped for a secondary
// shell or shared by a decision beside it, and every registration names one.
TEST(Session, EveryGlobalOfTheShellIsRegistered) {
  std::set<std::string> globals = library_globals();
  ASSERT_FALSE(globals.empty()) << "objdump could not list" << shell_libraries();
  std::set<std::string> registered;
  for (const SessionSlot* s = SessionSlot::first(); s; s = s->next()) {
    std::string at = basename(s->file()) + ":" + s->name();
    EXPECT_TRUE(globals.count(at)) << at << " is registered but is no global of the shell";
    registered.insert(at);
    registered.insert(at + (s->data() ? "_session" : "_shared"));
  }
  for (const std::string& g : globals)
    EXPECT_TRUE(registered.count(g))
        << g << " is state of the shell that no SESSION_STATE or SHARED_STATE registers";
}

}  // namespace
