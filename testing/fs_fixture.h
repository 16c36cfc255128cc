// A machine with one process and drive C: on a fresh temporary host directory,
// and helpers that make INT 21h calls with names placed in machine memory.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "testing/temp_dir.h"

namespace tessera_testing {

// Drives the DOS file system through its interrupt interface while checking the result from the
// host side. The call helpers fill a register set, place names and data in the segment kData, and
// go through dos(), which raises INT 21h and returns the registers as the call left them. The host
// helpers work on files below root_, the directory mounted as C:, without involving the machine.
class FsFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kPsp = 0x1000, kData = 0x2000, kName2 = 0x0200, kBuf = 0x0400,
                            kDta = 0x0800;

  // The host directory is made before it is mounted. A failed assertion in mount() leaves only
  // mount(), but googletest then skips the test body.
  void SetUp() override {
    root_ = base_ + "/c";
    std::filesystem::create_directory(root_);
    m_ = std::make_unique<machine::Machine>();
    m_->set_virtual_time(true);
    m_->kernel().set_current_psp(kPsp);
    fs().setup_std_handles(kPsp);
    mount('C', root_);
  }
  void TearDown() override { m_.reset(); }

  machine::FileSystem& fs() { return m_->kernel().fs(); }
  machine::Memory& mem() { return m_->mem(); }

  void mount(char letter, const std::string& dir, bool read_only = false) {
    machine::MountOptions o;
    o.host_dir = dir;
    o.read_only = read_only;
    std::string err;
    ASSERT_TRUE(fs().mount(letter, o, &err)) << err;
  }

  // A DS of 0 stands for kData, so a test cannot pass segment 0 itself.
  machine::Regs dos(machine::Regs r) {
    r.ds = r.ds ? r.ds : kData;
    m_->interrupt(0x21, r);
    return r;
  }
  // A call with an ASCIIZ name at DS:DX (and DS:SI).
  machine::Regs named(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    // Each call overwrites the name left at offset 0 by the one before.
    mem().write_asciiz(kData, 0, name);
    machine::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = 0;
    r.si = 0;
    return dos(r);
  }
  // Error code of a failed call, 0 on success.
  static uint16_t err(const machine::Regs& r) { return r.carry() ? r.ax : 0; }

  // A failed open is recorded but does not stop the test; the value returned is then the DOS error
  // code, not a handle.
  uint16_t open(const std::string& name, uint8_t mode = 0) {
    machine::Regs r = named(0x3D00 | mode, name);
    EXPECT_FALSE(r.carry()) << name << " error " << r.ax;
    return r.ax;
  }
  uint16_t create(const std::string& name) {
    machine::Regs r = named(0x3C00, name);
    EXPECT_FALSE(r.carry()) << name << " error " << r.ax;
    return r.ax;
  }
  // Returns AX without the carry flag. Empty data gives CX = 0, which DOS takes as setting the
  // file's length to the current position.
  uint16_t write(uint16_t h, const std::string& data) {
    mem().write(kData, kBuf, data.data(), data.size());
    machine::Regs r;
    r.ax = 0x4000;
    r.bx = h;
    r.cx = uint16_t(data.size());
    r.dx = kBuf;
    return dos(r).ax;
  }
  // A failure comes back as text, such as "<error 6>", so one string comparison covers both
  // outcomes; a short read gives a shorter string.
  std::string read(uint16_t h, uint16_t n) {
    machine::Regs r;
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = n;
    r.dx = kBuf;
    r = dos(r);
    if (r.carry()) return "<error " + std::to_string(r.ax) + ">";
    std::string s(r.ax, '\0');
    mem().read(kData, kBuf, s.data(), r.ax);
    return s;
  }
  // The offset travels in CX:DX and the new position returns in DX:AX: 0x12345 goes in as CX = 1,
  // DX = 0x2345.
  uint32_t seek(uint16_t h, uint8_t how, uint32_t off) {
    machine::Regs r;
    r.ax = uint16_t(0x4200 | how);
    r.bx = h;
    r.cx = uint16_t(off >> 16);
    r.dx = uint16_t(off);
    r = dos(r);
    return uint32_t(r.dx) << 16 | r.ax;
  }
  uint16_t close(uint16_t h) {
    machine::Regs r;
    r.ax = 0x3E00;
    r.bx = h;
    return err(dos(r));
  }

  // Host side.
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }
  void put(const std::string& rel, const std::string& data = "") {
    std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
    std::ofstream(host(rel), std::ios::binary) << data;
  }
  void mkdir_host(const std::string& rel) { std::filesystem::create_directories(host(rel)); }
  std::string slurp(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }

  TempDir tmp_;
  // Initialised from tmp_, so it must stay declared after it; root_ is empty until SetUp().
  std::string base_ = tmp_.path(), root_;
  std::unique_ptr<machine::Machine> m_;
};

}  // namespace tessera_testing
