// An in-process machine with the shell's DOS layer attached as its first
// process, for unit tests of the shell's modules and DOS libraries: by
// default drive C: on a temporary directory and Z: on the built COMMAND.COM
// and STRINGS.DAT.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dos/machine_link.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "shell/messages.h"
#include "testing/temp_dir.h"

namespace tessera_testing {

struct ShellMachine {
  TempDir c;
  machine::Machine m;
  uint16_t psp = 0;

  struct Options {
    std::vector<std::string> env = {"PATH=Z:\\"};
    std::string tail;
    std::string program = "Z:\\COMMAND.COM";
    uint16_t env_bytes = 1024;
    bool drive_c = true;                 // C: on `c`
    std::string zdrive = TESSERA_ZDRIVE_DIR;  // "": no Z:
    bool upper_memory = true;
  };

  // The shell's machine with COMSPEC set, so that messages come from the catalogue.
  static Options with_messages() {
    Options o;
    o.env = {"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"};
    return o;
  }
  // No drives, exactly this environment: for the DOS libraries, which mount
  // what they need.
  static Options bare(std::vector<std::string> env = {}, uint16_t env_bytes = 256,
                      std::string program = "C:\\SHELL.EXE") {
    Options o;
    o.env = std::move(env);
    o.env_bytes = env_bytes;
    o.program = std::move(program);
    o.drive_c = false;
    o.zdrive.clear();
    return o;
  }

  ShellMachine() : ShellMachine(Options{}) {}
  explicit ShellMachine(const Options& o) {
    std::string error;
    if (!o.upper_memory) m.kernel().set_upper_memory({}, &error);
    if (o.drive_c) mount('C', c.path());
    if (!o.zdrive.empty()) mount('Z', o.zdrive, true);
    machine::FirstProcess p;
    p.program = o.program;
    p.tail = o.tail;
    p.env = o.env;
    p.env_bytes = o.env_bytes;
    psp = m.kernel().start_first_process(p);
    dos::attach(&m, psp);
    message_state = {};
  }
  ~ShellMachine() {
    message_state = {};
    dos::attach(nullptr, 0);
  }

  // Mounts a host directory as a drive; the first one becomes current.
  bool mount(char letter, const std::string& dir, bool read_only = false) {
    machine::MountOptions o;
    o.host_dir = dir;
    o.read_only = read_only;
    std::string error;
    return m.kernel().fs().mount(letter, o, &error);
  }

  uint16_t env_seg() { return m.mem().rw(psp, 0x2C); }
  void set_env_seg(uint16_t seg) { m.mem().ww(psp, 0x2C, seg); }
  std::string bytes(uint16_t seg, uint16_t off, size_t n) {
    std::string s(n, '\0');
    m.mem().read(seg, off, s.data(), n);
    return s;
  }
  void put(uint16_t seg, uint16_t off, const std::string& s) {
    m.mem().write(seg, off, s.data(), s.size());
  }
};

}  // namespace tessera_testing
