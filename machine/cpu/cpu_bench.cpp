// Runs CPUBENCH.COM on both models and prints millions of instructions per
// second. A REP string instruction counts as one instruction.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"

using namespace machine;

namespace {

constexpr uint16_t kPsp = 0x1000;

double run(Model model, const std::vector<uint8_t>& image, uint64_t& count) {
  Machine m;
  Cpu& cpu = m.cpu();
  cpu.set_model(model);
  m.set_vector(0x20, m.add_native([&](Regs&) { cpu.request_stop(); }));
  m.mem().write(kPsp, 0x100, image.data(), image.size());
  Regs r;
  r.cs = r.ds = r.es = r.ss = kPsp;
  r.ip = 0x100;
  r.sp = 0xFFFE;
  cpu.set_regs(r);
  const uint64_t start = cpu.instructions();
  auto t0 = std::chrono::steady_clock::now();
  Stop why = cpu.run(UINT64_MAX);
  auto t1 = std::chrono::steady_clock::now();
  count = cpu.instructions() - start;
  if (why != Stop::Requested) fprintf(stderr, "cpubench did not end with INT 20h\n");
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
  std::ifstream in(TESSERA_DOSPROG_DIR "/CPUBENCH.COM", std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  if (image.empty()) {
    fprintf(stderr, "no %s\n", TESSERA_DOSPROG_DIR "/CPUBENCH.COM");
    return 1;
  }
  for (Model model : {Model::i8086, Model::i80286}) {
    uint64_t count = 0;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, run(model, image, count));
    printf("%-6s %llu instructions in %.3f s: %.1f MIPS\n", model == Model::i8086 ? "8086" : "80286",
           (unsigned long long)count, best, count / best / 1e6);
  }
  return 0;
}
