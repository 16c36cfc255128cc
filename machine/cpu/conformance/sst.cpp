/*
 * Checks the CPU against recorded single-step vectors, read from gzip-compressed JSON. One machine
 * and one Test object serve a whole file: each test is parsed into the Test, loaded into the
 * machine, run, and compared by registers and listed memory bytes. A register that the final state
 * leaves out is expected to keep its initial value. The metadata is read separately, and the
 * caller passes the matching entry along, whose mask decides which flags count.
 */
#include "machine/cpu/conformance/sst.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "machine/cpu/conformance/json_reader.h"
#include "machine/machine.h"

namespace machine::sst {

namespace {

constexpr int kRegCount = 14;
// This order is shared by State::regs and field(): index 13 is flags in all three, so they must be
// reordered together.
constexpr std::string_view kRegNames[kRegCount] = {"ax", "bx", "cx", "dx", "cs", "ss", "ds",
                                                   "es", "sp", "bp", "si", "di", "ip", "flags"};
constexpr int kSs = 5, kSp = 8, kFlags = 13;

struct State {
  // Wider than the 16-bit registers so that -1 can mark one the file does not give.
  int32_t regs[kRegCount];
  std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct Test {
  // A view that owns no text, so it is copied into a string before it goes into a result.
  std::string_view name;
  State initial, final;
};

// Returns a reference into r, so the same call reads and writes; i must be 0 to 13.
uint16_t& field(Regs& r, int i) {
  uint16_t* fields[kRegCount] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.cs, &r.ss, &r.ds,
                                 &r.es, &r.sp, &r.bp, &r.si, &r.di, &r.ip, &r.flags};
  return *fields[i];
}

void read_state(JsonReader& j, State& st) {
  // The State is reused from test to test; without this reset a register left out here would keep
  // the previous test's value.
  std::fill(std::begin(st.regs), std::end(st.regs), -1);
  st.ram.clear();
  std::string_view key;
  j.begin_object();
  while (j.next_key(key)) {
    if (key == "regs") {
      j.begin_object();
      std::string_view name;
      while (j.next_key(name)) {
        int i = 0;
        while (i < kRegCount && kRegNames[i] != name) ++i;
        if (i == kRegCount) j.skip();
        else st.regs[i] = int32_t(j.integer());
      }
    } else if (key == "ram") {
      j.begin_array();
      while (j.next_item()) {
        // Each entry is an array of address and value. Elements beyond these two are read past, so
        // that the outer loop resumes at the next entry.
        j.begin_array();
        j.next_item();
        uint32_t addr = uint32_t(j.integer());
        j.next_item();
        uint8_t v = uint8_t(j.integer());
        while (j.next_item()) j.skip();
        st.ram.emplace_back(addr, v);
      }
    } else {
      j.skip();
    }
  }
}

void read_test(JsonReader& j, Test& t) {
  std::string_view key;
  j.begin_object();
  while (j.next_key(key)) {
    if (key == "name") t.name = j.string();
    else if (key == "initial") read_state(j, t.initial);
    else if (key == "final") read_state(j, t.final);
    else j.skip();
  }
}

// Pads to four digits and lets longer values grow: B3h gives 00B3, F7F21h gives F7F21.
std::string hex(unsigned v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

TestResult run_test(Machine& m, Model model, const Test& t, const OpcodeInfo& info) {
  Cpu& cpu = m.cpu();
  Regs in;
  for (int i = 0; i < kRegCount; ++i) {
    if (t.initial.regs[i] < 0) return {false, "initial " + std::string(kRegNames[i]) + " missing"};
    field(in, i) = uint16_t(t.initial.regs[i]);
  }
  // Only the listed bytes are written and the rest of memory stays as it was, so a test has to
  // list what its instruction reads.
  for (auto [addr, v] : t.initial.ram) m.mem().write8(addr, v);
  cpu.set_regs(in);

  // The 8086 tests end with the instruction; the 286 tests with a HLT behind it.
  if (model == Model::i8086) {
    cpu.run(1);
  } else if (cpu.run(16) != Stop::Halted) {
    return {false, "no HLT reached"};
  }

  Regs want = in, got = cpu.regs();
  for (int i = 0; i < kRegCount; ++i)
    if (t.final.regs[i] >= 0) field(want, i) = uint16_t(t.final.regs[i]);
  // The 286 keeps IOPL and NT at zero in real mode; the vectors leave them as loaded.
  const uint16_t mask = info.flags_mask & (model == Model::i80286 ? 0x0FFF : 0xFFFF);
  std::string diff;
  for (int i = 0; i < kRegCount; ++i) {
    uint16_t a = field(got, i), b = field(want, i);
    // Both sides are masked: on the 286 with a full flags mask, F002h in the vector and 0002h from
    // the CPU both become 0002h.
    if (i == kFlags) a &= mask, b &= mask;
    if (a != b) diff += std::string(kRegNames[i]) + " " + hex(a) + " want " + hex(b) + "; ";
  }
  // An exception pushes flags with the same undefined bits.
  const bool frame = want.sp == uint16_t(in.sp - 6);
  // The frame is three words, IP at SP, CS at SP+2 and flags at SP+4. The casts wrap within the
  // segment: from SP 0004h the frame starts at FFFEh and the flags lie at 0002h.
  const uint32_t pushed = m.mem().linear(want.ss, uint16_t(want.sp + 4));
  for (auto [addr, v] : t.final.ram) {
    uint8_t a = m.mem().read8(addr), b = v;
    if (frame && mask != 0xFFFF && (addr == pushed || addr == pushed + 1)) {
      // The flags word is compared bytewise, low byte first: mask 0FFFh gives FFh at pushed and
      // 0Fh at the byte after it.
      uint8_t bm = uint8_t(addr == pushed ? mask : mask >> 8);
      a &= bm, b &= bm;
    }
    if (a != b) diff += "ram[" + hex(addr) + "] " + hex(a) + " want " + hex(b) + "; ";
  }
  return {diff.empty(), diff};
}

// Starts from a copy of base, so an entry states only what differs from its opcode.
OpcodeInfo read_info(JsonReader& j, const OpcodeInfo& base) {
  OpcodeInfo info = base;
  std::string_view key;
  j.begin_object();
  while (j.next_key(key)) {
    if (key == "status") info.status = std::string(j.string());
    else if (key == "flags-mask") info.flags_mask = uint16_t(j.integer());
    else j.skip();
  }
  return info;
}

}  // namespace

std::map<std::string, OpcodeInfo> read_metadata(const std::string& text) {
  std::map<std::string, OpcodeInfo> out;
  JsonReader j(text);
  std::string_view key;
  j.begin_object();
  while (j.next_key(key)) {
    if (key != "opcodes") {
      j.skip();
      continue;
    }
    std::string_view op;
    j.begin_object();
    while (j.next_key(op)) {
      OpcodeInfo info;
      std::string_view k;
      j.begin_object();
      while (j.next_key(k)) {
        if (k == "status") info.status = std::string(j.string());
        else if (k == "flags-mask") info.flags_mask = uint16_t(j.integer());
        else if (k == "reg") {
          // The entries inherit what info holds at this point, so the opcode's own status and mask
          // must precede "reg". Opcode 80 with reg 3 is stored as "80.3".
          std::string_view reg;
          j.begin_object();
          while (j.next_key(reg)) out[std::string(op) + "." + std::string(reg)] = read_info(j, info);
        } else {
          j.skip();
        }
      }
      out[std::string(op)] = info;
    }
  }
  return out;
}

std::string read_gz(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  std::string out;
  char buf[1 << 16];
  // Declared outside the loop because its last value tells the end of the file, 0, from a read
  // error, which is negative.
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  // Closed before the error check, so that the throw does not leak the handle.
  gzclose(f);
  if (n < 0) throw std::runtime_error("cannot read " + path);
  return out;
}

FileResult run_file(const std::string& path, Model model, const OpcodeInfo& info) {
  auto m = std::make_unique<Machine>(MachineConfig{.fpu = false});  // the chips were recorded alone
  // With A20 off, FFFF:0010 wraps to address 0 as on the 8086; with it on, the 286 reaches
  // 100000h.
  m->mem().set_a20(model == Model::i80286);
  m->cpu().set_model(model);
  m->cpu().set_bare(true);
  const std::string text = read_gz(path);
  JsonReader j(text);
  FileResult result;
  Test t;
  j.begin_array();
  while (j.next_item()) {
    read_test(j, t);
    TestResult r = run_test(*m, model, t, info);
    if (r.passed) {
      ++result.passed;
    } else {
      // Only the first five failures keep their text, but all are counted.
      if (result.failures.size() < 5) result.failures.push_back(std::string(t.name) + ": " + r.detail);
      ++result.failed;
    }
  }
  return result;
}

}  // namespace machine::sst
