// Figures for the kernel core: INT 21h round trips and memory allocation over
// chains of different lengths and strategies.
#include <chrono>
#include <cstdio>
#include <functional>

#include "machine/kernel/kernel.h"
#include "machine/machine.h"

namespace {

using machine::Regs;

double per_second(long n, const std::function<void()>& body) {
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) body();
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return n / d.count();
}

Regs call(machine::Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t es = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.es = es;
  m.interrupt(0x21, r);
  return r;
}

// A chain of `holes` free blocks of 2 paragraphs between blocks in use.
void fragment(machine::Machine& m, int holes) {
  for (int i = 0; i < holes; ++i) {
    uint16_t hole = call(m, 0x4800, 2).ax;
    call(m, 0x4800, 1);
    call(m, 0x4900, 0, hole);
  }
}

}  // namespace

int main() {
  machine::Machine m;
  printf("INT 21h 51h (get PSP):       %12.0f calls/s\n",
         per_second(2'000'000, [&] { call(m, 0x5100); }));
  printf("INT 21h 2Ch (get time):      %12.0f calls/s\n",
         per_second(2'000'000, [&] { call(m, 0x2C00); }));

  const char* names[] = {"first", "best", "last"};
  for (int holes : {0, 100, 1000}) {
    for (uint16_t strategy = 0; strategy < 3; ++strategy) {
      machine::Machine mm;
      fragment(mm, holes);
      call(mm, 0x5801, strategy);
      double rate = per_second(200'000 / (holes / 100 + 1), [&] {
        uint16_t seg = call(mm, 0x4800, 16).ax;
        call(mm, 0x4900, 0, seg);
      });
      printf("48h+49h, %4d holes, %-5s fit: %12.0f pairs/s\n", holes, names[strategy], rate);
    }
  }
  return 0;
}
