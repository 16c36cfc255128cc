// Random command lines for COPY and DIR on an in-process machine. Drive D: is
// a small tree in a temporary directory, laid anew after every input that
// changed it. No input may crash the shell, write anywhere but on a drive,
// leave a file handle open, or leave another current drive or directory.
// The first byte picks the command and the key that answers its questions;
// the others are pieces of its line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dos/console.h"
#include "dos/dosapi.h"
#include "machine/frontends/test_frontend.h"
#include "shell/builtins.h"
#include "shell/misc.h"
#include "testing/shell_machine.h"

namespace fs = std::filesystem;

namespace {

// Every byte is a piece of a command line: a name, a character that matters
// to the scanner, an option of the command (mostly), or itself from E0h up.
const char* const kPieces[24] = {
    " ",  " ",   " ",     "A.TXT", "B.DAT", "SUB", "\\", "*",  "?",  ".",   "+",  "+",
    ":",  "\"", "DEEP",  "RO",    "NEW",   "C:",  "D:",  "Q:", "CON", "NUL", "..", "/",
};
const char* const kAnswers[8] = {"y", "n", "a", "\r", "x", "\x1a", "\x03", ""};
const char* const kCopyOptions[8] = {" /A ", " /B ", " /Y ", " /-Y ", " /V ", " /a ", " /b ", " /+Y "};
const char* const kDirOptions[8] = {" /S ", " /W ", " /L ", " /P ", " /B ", " /A ", " /-W ", " /+S "};

std::string expand(const uint8_t* data, size_t size, const char* const* options) {
  std::string text;
  for (size_t i = 0; i < size && text.size() < 40; ++i) {
    uint8_t b = data[i];
    if (b >= 0xE0) text += char(b);
    else if (b % 32 >= 24) text += options[b % 8];
    else text += kPieces[b % 32];
  }
  return text;
}

struct Rig {
  tessera_testing::TempDir outer;  // holds the drive's directory and nothing else
  std::string drive = outer / "D";
  tessera_testing::ShellMachine sm;
  machine::TestFrontend fe{sm.m};
  int free_handle = -1;
  std::string laid;  // the tree as laid, to see whether an input changed it

  Rig() {
    lay_tree();
    machine::MountOptions d;
    d.host_dir = drive;
    d.label = "FUZZ";
    std::string error;
    if (!sm.m.kernel().fs().mount('D', d, &error)) fail("cannot mount D: " + error);
    dos_set_drive(3);
    install_break_handlers();  // a Ctrl-C key must not end the shell
    free_handle = probe_handle();
  }

  // Names, sizes and times of everything on the drive.
  std::string snapshot() const {
    std::string s;
    for (const auto& e : fs::recursive_directory_iterator(drive)) {
      s += e.path().string();
      if (e.is_regular_file()) s += " " + std::to_string(e.file_size());
      s += " " + std::to_string(e.last_write_time().time_since_epoch().count()) + "\n";
    }
    return s;
  }

  void restore_tree() {
    if (snapshot() != laid) lay_tree();
  }

  void lay_tree() {
    std::error_code ec;
    fs::remove_all(drive, ec);
    outer.write("D/A.TXT", "alpha\r\nbeta\x1Agamma");
    outer.write("D/B.DAT", std::string("\0\1\2\r\n", 5));
    outer.write("D/SUB/C.TXT", "c\r\n");
    outer.write("D/SUB/DEEP/E", "");
    outer.write("D/RO", "r");
    fs::permissions(drive + "/RO", fs::perms::owner_read | fs::perms::group_read);
    laid = snapshot();
  }

  // The handle DOS gives the next open: it stays the same unless one leaked.
  int probe_handle() {
    int h = dos_open("D:\\A.TXT", 0);
    if (h >= 0) dos_close(h);
    return h;
  }

  void check(const std::string& line) {
    for (const auto& e : fs::directory_iterator(outer.path()))
      if (e.path().filename() != "D") fail("wrote outside the drive: " + e.path().string(), line);
    if (dos_get_drive() != 3) fail("current drive changed", line);
    char cwd[80];
    if (dos_getcwd(4, cwd, sizeof cwd) != 0 || cwd[0]) fail("current directory changed", line);
    if (probe_handle() != free_handle) fail("a file handle was left open", line);
  }

  [[noreturn]] static void fail(const std::string& what, const std::string& line = "") {
    fprintf(stderr, "%s (command line \"%s\")\n", what.c_str(), line.c_str());
    abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig* rig = new Rig;
  if (size == 0) return 0;
  bool dir = data[0] & 1;
  std::string line = expand(data + 1, size - 1, dir ? kDirOptions : kCopyOptions);
  char args[256];
  memcpy(args, line.c_str(), line.size() + 1);
  rig->fe.type(kAnswers[(data[0] >> 1) % 8]);
  if (dir) builtin::dir(args);
  else builtin::copy(args);
  rig->check(line);
  // A key read here also tells the machine that the input goes on.
  rig->fe.type(" ");
  while (kbd_ready()) kbd_read();
  rig->fe.clear_output();
  rig->restore_tree();
  return 0;
}
