// Runs CPUBENCH.COM (register and memory arithmetic), CPUMIX.COM (string
// instructions, far calls, code that rewrites itself), CPULOOP.COM (a tight
// ADD/XOR/LOOP loop) and SIEVE.COM (a sieve with string instructions) on the
// 8086 and the 286 and prints millions of instructions per second, the best
// of three runs; then CPULOOP's loop on the 386 as 16-bit real-mode code and
// as 32-bit flat protected-mode code, paging off and on. A REP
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

double run(Model model, const std::vector<uint8_t>& image, uint64_t& count, int* ticks = nullptr) {
  Machine m;
  Cpu& cpu = m.cpu();
  cpu.set_model(model);
  m.set_vector(0x20, m.add_native([&](Regs&) { cpu.request_stop(); }));
  if (ticks) m.set_vector(0x1C, m.add_native([=](Regs&) { ++*ticks; }));
  m.mem().write(kPsp, 0x100, image.data(), image.size());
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

// CPULOOP's loop as 32-bit code on flat segments (CS.D, SS.B, ESP past
// 1 MiB), run from protected mode with paging off or on (the first 4 MiB
// mapped to themselves): 150 rounds of 65536 passes, then HLT.
double flat32_loop(bool paging, uint64_t& count) {
  constexpr uint32_t kGdt = 0x10000, kDir = 0x20000, kTable = 0x21000, kCode = 0x110000;
  Machine m;
  Cpu& cpu = m.cpu();
  cpu.set_model(Model::i80386);
  m.mem().set_a20(true);
  const auto dword = [&](uint32_t at, uint32_t v) {
    m.mem().write16(at, uint16_t(v));
    m.mem().write16(at + 2, uint16_t(v >> 16));
  };
  dword(kGdt + 8, 0x0000FFFF), dword(kGdt + 12, 0x00CF9A00);   // 08h: code, 4 GiB, D
  dword(kGdt + 16, 0x0000FFFF), dword(kGdt + 20, 0x00CF9200);  // 10h: data, 4 GiB, B
  dword(kDir, kTable | 3);
  for (uint32_t i = 0; i < 1024; ++i) dword(kTable + 4 * i, i << 12 | 3);
  std::vector<uint8_t> code;
  if (paging)  // mov eax, kDir; mov cr3, eax; mov eax, cr0; or eax, 80000000h; mov cr0, eax
    code = {0xB8, 0x00, 0x00, 0x02, 0x00, 0x0F, 0x22, 0xD8, 0x0F, 0x20, 0xC0,
            0x0D, 0x00, 0x00, 0x00, 0x80, 0x0F, 0x22, 0xC0};
  const std::vector<uint8_t> loop = {
      0xBA, 150, 0, 0, 0, 0x31, 0xC0, 0x31, 0xDB, 0x31, 0xF6,  // mov edx, 150; xor eax, ebx, esi
      0xB9, 0x00, 0x00, 0x01, 0x00,                            // .round: mov ecx, 10000h
      0x01, 0xC8, 0x31, 0xC3, 0x01, 0xDE, 0xE2, 0xF8,          // .pass: add eax, ecx; xor ebx, eax; add esi, ebx; loop
      0x4A, 0x75, 0xF0, 0xF4};                                 // dec edx; jnz .round; hlt
  code.insert(code.end(), loop.begin(), loop.end());
  for (size_t i = 0; i < code.size(); ++i) m.mem().write8(kCode + uint32_t(i), code[i]);
  ProtectedSetup p;
  p.gdt_base = kGdt, p.gdt_limit = 0x17;
  p.cs = 0x08, p.ds = p.es = p.ss = 0x10;
  p.ip = kCode, p.sp = 0x200000;
  cpu.enter_protected(p);
  const uint64_t start = cpu.instructions();
  auto t0 = std::chrono::steady_clock::now();
  const Stop why = cpu.run(UINT64_MAX);
  auto t1 = std::chrono::steady_clock::now();
  count = cpu.instructions() - start;
  if (why != Stop::Halted) fprintf(stderr, "the 32-bit loop did not end at its HLT\n");
  return std::chrono::duration<double>(t1 - t0).count();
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
  // The tight loop on the 386: 16-bit real-mode code (CPULOOP.COM), then the
  // same as 32-bit protected-mode code, paging off and on.
  {
    uint64_t count = 0;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, run(Model::i80386, program("CPULOOP.COM"), count));
    const double real16 = count / best / 1e6;
    printf("ADD/XOR/LOOP on the 386, 16-bit real mode: %.1f MIPS\n", real16);
    for (bool paging : {false, true}) {
      best = 1e9;
      for (int i = 0; i < 3; ++i) best = std::min(best, flat32_loop(paging, count));
      printf("ADD/XOR/LOOP on the 386, 32-bit flat protected mode, paging %s: %.1f MIPS (%.2f of 16-bit)\n",
             paging ? "on " : "off", count / best / 1e6, count / best / 1e6 / real16);
    }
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
