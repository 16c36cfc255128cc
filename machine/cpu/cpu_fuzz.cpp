// Random bytes as code on every model: with segment overrides and wrapping
// stacks, REP with CX=FFFFh, single steps and a divide-error vector at 0000:0000.
// The machine's own native services are cut off, so that only the CPU runs.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"

using namespace machine;

namespace {

Machine& fuzz_machine() {
  static Machine* m = [] {
    auto* m = new Machine;
    // Overwrite every stub so that no kernel or BIOS service can be reached.
    for (uint32_t off = Machine::kStubBase; off < Machine::kStubBase + 0x4000; ++off)
      m->mem().wb(Machine::kRomSeg, uint16_t(off), 0xCF);
    FarPtr stub = m->add_native([m](Regs& r) {
      r.ax = uint16_t(r.ax * 3 + 1);
      r.set_flag(CF, r.ax & 1);
      if ((r.ax & 0xFF) == 0x5A) m->cpu().request_stop();
    });
    for (int n = 0; n < 256; ++n) m->set_vector(uint8_t(n), stub);
    return m;
  }();
  return *m;
}

uint16_t word(const uint8_t* d, size_t n, size_t i) {
  return uint16_t((i < n ? d[i] : 0) | (i + 1 < n ? d[i + 1] << 8 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = fuzz_machine();
  Cpu& cpu = m.cpu();
  const uint8_t mode = size ? data[0] : 0;
  // The 8086 by the mode byte, the later models by the low bits of CS.
  cpu.set_model(mode & 1 ? Model::i8086 : kModels[1 + word(data, size, 1) % (std::size(kModels) - 1)]);
  m.mem().set_a20(mode & 2);
  Regs r;
  r.cs = word(data, size, 1);
  r.ss = word(data, size, 3);
  r.ds = word(data, size, 5);
  r.es = word(data, size, 7);
  r.ip = word(data, size, 9);
  r.sp = mode & 4 ? uint16_t(mode & 0x10 ? 1 : 0) : word(data, size, 11);
  r.cx = mode & 8 ? 0xFFFF : word(data, size, 13);
  r.bx = r.si = r.di = r.bp = 0xFFFF - (mode >> 6);
  r.flags = uint16_t((mode & 0x20 ? TF : 0) | (mode & 0x40 ? IF : 0) | (mode & 0x80 ? DF : 0));
  if (mode & 0x10) m.set_vector(0, {0, 0});  // divide errors run the vector table as code
  const size_t header = 15;
  if (size > header) {
    m.mem().write(r.cs, r.ip, data + header, size - header);
  }
  cpu.set_regs(r);
  cpu.run(2000);
  cpu.run(2000);  // once more, from wherever it stopped
  return 0;
}
