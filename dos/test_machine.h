// An in-process machine with the shell attached as its first process, for the
// tests of the DOS libraries.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/int86.h"
#include "dos/machine_link.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

// A host directory for a drive, removed with everything in it.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/tessera-libs-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
  // Creates a file (and its directories) below the root; `rel` uses '/'.
  void file(const std::string& rel, const std::string& text = "") {
    std::filesystem::path p = path / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  void dir(const std::string& rel) { std::filesystem::create_directories(path / rel); }
};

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

  // Mounts a host directory as a drive; the first one becomes current.
  bool mount(char letter, const std::filesystem::path& dir) {
    machine::MountOptions o;
    o.host_dir = dir.string();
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
