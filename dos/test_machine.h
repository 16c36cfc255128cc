// An in-process machine with the shell attached as its first process, for the
// tests of the DOS libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dos/int86.h"
#include "dos/machine_link.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

struct TestMachine {
  machine::Machine m;
  uint16_t psp = 0;

  explicit TestMachine(std::vector<std::string> env = {}, uint16_t env_bytes = 256,
                       std::string program = "C:\\SHELL.EXE") {
    machine::FirstProcess p;
    p.program = std::move(program);
    p.env = std::move(env);
    p.env_bytes = env_bytes;
    psp = m.kernel().start_first_process(p);
    dos::attach(&m, psp);
  }
  ~TestMachine() { dos::attach(nullptr, 0); }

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
