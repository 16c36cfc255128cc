// Random ESC instructions with random operands: on the coprocessor alone in
// every model (from a random FRSTOR image, with memory that faults at a
// random limit), and as code on the CPU of both models with the coprocessor
// beside it. Nothing may crash, hang or trip a sanitizer, and a faulting
// operand must leave the unit as it was.
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "machine/cpu/cpu.h"
#include "machine/cpu/x87/fpu.h"
#include "machine/machine.h"

using namespace machine;
using namespace machine::x87;

namespace {

struct Limited final : OperandMemory {
  uint8_t bytes[128] = {};
  unsigned limit = 128;
  void read(uint32_t at, uint8_t* b, unsigned n) override {
    if (at + n > limit) throw std::out_of_range("operand");
    memcpy(b, bytes + at, n);
  }
  void write(uint32_t at, const uint8_t* b, unsigned n) override {
    if (at + n > limit) throw std::out_of_range("operand");
    memcpy(bytes + at, b, n);
  }
};

void on_the_unit(const uint8_t* data, size_t size) {
  static constexpr FpuModel kModels[] = {FpuModel::i8087, FpuModel::i80287, FpuModel::i80387,
                                         FpuModel::pentium};
  Fpu fpu(kModels[size ? data[0] & 3 : 0]);
  Limited image;
  memcpy(image.bytes, data, size < 108 ? size : 108);
  Esc restore{0xDD, 0x20, bool(size > 1 && (data[1] & 1)), bool(size > 1 && (data[1] & 2)), &image};
  fpu.execute(restore);
  for (size_t i = 108; i + 4 <= size; i += 4) {
    Limited mem;
    for (unsigned k = 0; k < sizeof mem.bytes; ++k) mem.bytes[k] = data[(i + k) % size];
    mem.limit = data[i + 2] & 0x80 ? data[i + 3] % 128 : 128;
    Esc e{uint8_t(0xD8 | (data[i] & 7)), data[i + 1], bool(data[i + 2] & 1), bool(data[i + 2] & 2), &mem};
    e.eflags = data[i + 3];
    const uint16_t sw = fpu.status_word(), tw = fpu.tag_word();
    try {
      fpu.execute(e);
    } catch (const std::out_of_range&) {
      if (fpu.status_word() != sw || fpu.tag_word() != tw) __builtin_trap();  // a fault changed state
    }
  }
}

Machine& fuzz_machine() {
  static Machine* m = [] {
    auto* m = new Machine;
    for (uint32_t off = Machine::kStubBase; off < Machine::kStubBase + 0x4000; ++off)
      m->mem().wb(Machine::kRomSeg, uint16_t(off), 0xCF);
    return m;
  }();
  return *m;
}

// ESC opcodes with random ModR/M bytes and displacements, now and then a WAIT
// or a random byte, on both CPU models.
void on_the_cpu(const uint8_t* data, size_t size) {
  Machine& m = fuzz_machine();
  Cpu& cpu = m.cpu();
  cpu.set_model(size && (data[0] & 4) ? Model::i8086 : Model::i80286);
  uint8_t code[512];
  size_t n = 0;
  for (size_t i = 1; i < size && n + 4 < sizeof code; i += 2) {
    const uint8_t b = data[i], next = i + 1 < size ? data[i + 1] : 0;
    if (b % 16 == 0) code[n++] = 0x9B;              // WAIT
    else if (b % 16 == 1) code[n++] = next;         // anything
    else code[n++] = uint8_t(0xD8 | (b & 7)), code[n++] = next;
  }
  code[n++] = 0xF4;  // HLT
  m.mem().write(0x2000, 0x100, code, n);
  m.mem().write(0x3000, 0, data, size < 0x8000 ? size : 0x8000);  // the operands
  Regs r;
  r.cs = 0x2000;
  r.ip = 0x100;
  r.ds = r.es = 0x3000;
  r.ss = 0x4000;
  r.sp = 0xFFFE;
  r.bx = r.si = r.di = r.bp = size > 2 ? uint16_t(data[1] << 8 | data[2]) : 0xFFFF;
  r.flags = 0x0202;
  cpu.set_regs(r);
  cpu.run(1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  on_the_unit(data, size);
  on_the_cpu(data, size);
  return 0;
}
