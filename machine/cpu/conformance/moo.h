// Reads MOO files: hardware-captured single-instruction tests, a chunk tree
// (a four-letter type, a 32-bit length, the payload) of a header, metadata
// and one TEST chunk per test. Unknown chunks are skipped by their length;
// anything that does not fit throws moo::Error naming what and where.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace machine::moo {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The registers of both register chunks (REGS, 16-bit; RG32, 32-bit) in the
// order of RG32; a REGS value lands on its 32-bit register (ax on eax).
enum Reg {
  kCr0, kCr3, kEax, kEbx, kEcx, kEdx, kEsi, kEdi, kEbp, kEsp,
  kCs, kDs, kEs, kFs, kGs, kSs, kEip, kEflags, kDr6, kDr7, kRegCount
};
extern const char* const kRegNames[kRegCount];  // "cr0", "eax", ...

// A register chunk: the registers it holds and their values. As a mask
// (RMSK, RM32) a value is the bits of that register that are defined.
struct Registers {
  uint32_t present = 0;  // bit r: register r is given
  std::array<uint32_t, kRegCount> value{};
  bool has(Reg r) const { return present >> r & 1; }
  uint32_t get(Reg r, uint32_t otherwise) const { return has(r) ? value[r] : otherwise; }
};

struct RamByte {
  uint32_t address;
  uint8_t value;
};

// The effective address of the instruction's memory operand (EA32).
struct EffectiveAddress {
  uint8_t segment;  // 0 CS, 1 SS, 2 DS, 3 ES, 4 FS, 5 GS
  uint16_t selector;
  uint32_t base, limit, offset, linear, physical;
};

struct State {
  Registers regs;
  std::optional<Registers> mask;  // final state only
  std::vector<RamByte> ram;
  std::vector<uint8_t> queue;
  std::optional<EffectiveAddress> ea;
};

struct Exception {
  uint8_t number;
  uint32_t flags_address;  // where the pushed flags lie
};

struct Test {
  uint32_t index = 0;
  std::string name;
  std::vector<uint8_t> bytes;
  State initial, final;
  uint32_t cycles = 0;  // bus cycles recorded (not compared)
  std::optional<Exception> exception;
  std::array<uint8_t, 20> hash{};
};

struct Meta {
  uint8_t major = 0, minor = 0, cpu_type = 0, cpu_mode = 0;
  uint32_t opcode = 0;
  std::string mnemonic;  // trailing blanks removed
  uint32_t test_count = 0;
  uint64_t seed = 0;
};

struct File {
  uint8_t major = 0, minor = 0;
  std::string cpu_id;  // "386E", "C286", ...
  std::optional<Meta> meta;
  std::optional<Registers> mask;  // applies to every test
  std::vector<Test> tests;
};

File read(std::span<const uint8_t> bytes);
// A file on disk, plain or gzip-compressed.
File read_file(const std::string& path);

}  // namespace machine::moo
