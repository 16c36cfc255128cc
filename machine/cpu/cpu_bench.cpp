// Runs CPUBENCH.COM (register and memory arithmetic), CPUMIX.COM (string
// instructions, far calls, code that rewrites itself), CPULOOP.COM (a tight
// ADD/XOR/LOOP loop) and SIEVE.COM (a sieve with string instructions) on the
// 8086 and the 286 and prints millions of instructions per second, the best
// of three runs, and CPU32.COM (the loop, the sieve and CPUBENCH's mix as
// 32-bit protected-mode code on flat segments, paging off and on) on the 386
// beside the 16-bit forms there. A REP
// string instruction counts as one instruction. `bench_cpu NAME.COM 8086`
// (or 286) runs one program from the same folder once, for a profiler. A last run on
// the 286 with interrupts on prints the timer ticks it received beside those
// due (each fresh machine's first tick comes up to one tick late) and what
// the checks for them cost.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/bios/timer.h"
#include "machine/cpu/cpu.h"
#include "machine/machine.h"

using namespace machine;

namespace {

constexpr uint16_t kPsp = 0x1000;

double run(Model model, const std::vector<uint8_t>& image, uint64_t& count, int* ticks = nullptr,
           const std::string& tail = "") {
  Machine m;
  Cpu& cpu = m.cpu();
  cpu.set_model(model);
  m.set_vector(0x20, m.add_native([&](Regs&) { cpu.request_stop(); }));
  if (ticks) m.set_vector(0x1C, m.add_native([=](Regs&) { ++*ticks; }));
  m.mem().write(kPsp, 0x100, image.data(), image.size());
  const std::string line = char(tail.size()) + tail + '\r';  // the command tail at PSP:80h
  m.mem().write(kPsp, 0x80, line.data(), line.size());
  Regs r;
  r.cs = r.ds = r.es = r.ss = kPsp;
  r.ip = 0x100;
  r.sp = 0xFFFE;
  if (ticks) r.flags |= IF;
  cpu.set_regs(r);
  const uint64_t start = cpu.instructions();
  auto t0 = std::chrono::steady_clock::now();
  Stop why = cpu.run(UINT64_MAX);
  auto t1 = std::chrono::steady_clock::now();
  count = cpu.instructions() - start;
  if (why != Stop::Requested) fprintf(stderr, "cpubench did not end with INT 20h\n");
  return std::chrono::duration<double>(t1 - t0).count();
}

// TICKS.COM waits in HLT for 18 ticks: about a second of real time when
// ticks wake the CPU on time.
void wait_in_halt() {
  std::ifstream in(TESSERA_DOSPROG_DIR "/TICKS.COM", std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  Machine m;
  Cpu& cpu = m.cpu();
  m.mem().write(kPsp, 0x100, image.data(), image.size());
  m.mem().write(kPsp, 0x80, "\x03 18\r", 5);
  Regs r;
  r.cs = r.ds = r.es = r.ss = kPsp;
  r.ip = 0x100;
  r.sp = 0xFFFE;
  cpu.set_regs(r);
  auto t0 = std::chrono::steady_clock::now();
  while (cpu.run(UINT64_MAX) == Stop::Halted) cpu.idle();  // its end powers the machine off
  auto t1 = std::chrono::steady_clock::now();
  printf("18 ticks waited in HLT: %.3f s (due: %.3f s)\n", std::chrono::duration<double>(t1 - t0).count(),
         18 * 65536.0 / Timer::kPitHz);
}

std::vector<uint8_t> program(const char* name) {
  const std::string path = std::string(TESSERA_DOSPROG_DIR "/") + name;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  if (image.empty()) fprintf(stderr, "no %s\n", path.c_str());
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // bench_cpu NAME.COM 8086|286|386|...: that program once, for a profiler.
  if (argc == 3) {
    const std::vector<uint8_t> one = program(argv[1]);
    Model model = Model::i80286;
    for (Model m : kModels)
      if (std::string(argv[2]) == model_name(m)) model = m;
    uint64_t count = 0;
    const double took = run(model, one, count);
    printf("%s %s %llu instructions in %.3f s\n", argv[1], argv[2], (unsigned long long)count, took);
    return one.empty();
  }
  const std::vector<uint8_t> image = program("CPUBENCH.COM");
  if (image.empty()) return 1;
  // The integer workloads, then the coprocessor's: FADD/FMUL/FDIV/FSQRT over memory, and FSIN/FPATAN.
  for (const char* name : {"CPUBENCH.COM", "CPUMIX.COM", "CPULOOP.COM", "SIEVE.COM", "FPUBENCH.COM", "FPUTRIG.COM"}) {
    const std::vector<uint8_t> workload = program(name);
    if (workload.empty()) return 1;
    for (Model model : {Model::i8086, Model::i80286}) {
      uint64_t count = 0;
      double best = 1e9;
      for (int i = 0; i < 3; ++i) best = std::min(best, run(model, workload, count));
      printf("%-12s %-6s %llu instructions in %.3f s: %.1f MIPS\n", name, model == Model::i8086 ? "8086" : "80286",
             (unsigned long long)count, best, count / best / 1e6);
    }
  }
  const std::vector<uint8_t> pm32 = program("CPU32.COM");
  if (pm32.empty()) return 1;
  const auto best_mips = [](const std::vector<uint8_t>& p, const std::string& tail) {
    uint64_t count = 0;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, run(Model::i80386, p, count, nullptr, tail));
    return count / best / 1e6;
  };
  const struct {
    const char* name;
    const char* program;
    char tail;
  } forms[] = {{"cpuloop", "CPULOOP.COM", 'L'}, {"sieve", "SIEVE.COM", 'S'}, {"cpubench", "CPUBENCH.COM", 'B'}};
  for (const auto& w : forms) {
    const double at16 = best_mips(program(w.program), "");
    const double flat = best_mips(pm32, std::string(1, w.tail)), paged = best_mips(pm32, w.tail + std::string(" P"));
    printf("%-8s 80386  16-bit %.1f MIPS; 32-bit flat %.1f MIPS (%.2f of it), paged %.1f MIPS (%.2f)\n", w.name,
           at16, flat, flat / at16, paged, paged / at16);
  }
  // Long enough for a few dozen ticks.
  uint64_t total = 0;
  int ticks = 0;
  double took = 0;
  while (took < 2.0) {
    uint64_t count = 0;
    took += run(Model::i80286, image, count, &ticks);
    total += count;
  }
  printf("80286 with interrupts on: %.1f MIPS, %d timer ticks in %.3f s (%.1f due)\n",
         total / took / 1e6, ticks, took, took * Timer::kPitHz / 65536.0);
  wait_in_halt();
  return 0;
}
