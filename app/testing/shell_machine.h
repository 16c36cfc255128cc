// An in-process machine with the shell's DOS layer attached, for unit tests
// of shell modules: drive C: on a temporary directory, Z: on the built
// COMMAND.COM and STRINGS.DAT, and the shell as the first process.
#pragma once
#include <string>
#include <vector>

#include "app/testing/temp_dir.h"
#include "dos/machine_link.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "shell/messages.h"

namespace tessera_testing {

struct ShellMachine {
  TempDir c;
  machine::Machine m;
  uint16_t psp = 0;

  struct Options {
    std::vector<std::string> env = {"PATH=Z:\\"};
    std::string tail;
    std::string zdrive = TESSERA_ZDRIVE_DIR;
    bool upper_memory = true;
  };

  ShellMachine() : ShellMachine(Options{}) {}
  explicit ShellMachine(const Options& o) {
    std::string error;
    if (!o.upper_memory) m.kernel().set_upper_memory({}, &error);
    machine::MountOptions cm, zm;
    cm.host_dir = c.path();
    zm.host_dir = o.zdrive;
    zm.read_only = true;
    m.kernel().fs().mount('C', cm, &error);
    m.kernel().fs().mount('Z', zm, &error);
    machine::FirstProcess p;
    p.program = "Z:\\COMMAND.COM";
    p.tail = o.tail;
    p.env = o.env;
    psp = m.kernel().start_first_process(p);
    dos::attach(&m, psp);
    message_state = {};
  }
  ~ShellMachine() {
    message_state = {};
    dos::attach(nullptr, 0);
  }
};

}  // namespace tessera_testing
