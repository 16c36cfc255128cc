// Memory services driven by arbitrary byte streams: allocation, freeing,
// resizing, strategy and link changes, and damage to MCB headers. The kernel
// must never crash, and while nothing was damaged the chain must stay intact.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/kernel/kernel.h"
#include "machine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static machine::Machine m;  // one machine; each input starts on a fresh arena
  m.kernel().set_upper_memory(machine::Arena::default_umbs(), nullptr);
  std::vector<uint16_t> blocks;
  bool damaged = false;
  size_t i = 0;
  auto next = [&]() -> uint16_t {
    uint16_t v = i < size ? data[i] : 0;
    ++i;
    if (i < size) v = uint16_t(v | data[i] << 8);
    ++i;
    return v;
  };
  while (i < size) {
    uint8_t op = data[i++] % 7;
    uint16_t arg = next();
    machine::Regs r;
    uint16_t pick = blocks.empty() ? arg : blocks[arg % blocks.size()];
    switch (op) {
      case 0: r.ax = 0x4800; r.bx = arg & 0x3FFF; break;
      case 1: r.ax = 0x4900; r.es = pick; break;
      case 2: r.ax = 0x4A00; r.es = pick; r.bx = next() & 0x3FFF; break;
      case 3: r.ax = 0x5801; r.bx = arg & 0xC3; break;
      case 4: r.ax = 0x5803; r.bx = arg & 1; break;
      case 5: r.ax = 0x4900; r.es = arg; break;  // any segment at all
      case 6:  // damage a header byte
        m.mem().wb(uint16_t(pick - 1), arg % 16, uint8_t(arg >> 8));
        damaged = true;
        continue;
    }
    m.interrupt(0x21, r);
    if (op == 0 && !r.carry()) blocks.push_back(r.ax);
    if (!damaged && !m.kernel().arena().intact()) abort();
  }
  return 0;
}
