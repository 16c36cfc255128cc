// The decoded path held against the exact one: random bytes as code run on two
// machines, one of them decoding every instruction from its bytes, and both
// must end with the same registers, count and memory. Segments often share
// the code's, so that stores land in the code being run, and the memory map
// often shows RAM from elsewhere around them (`windows`).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "machine/cpu/cpu.h"
#include "machine/machine.h"

using namespace machine;

namespace {

// The machine's own services cut off, so that only the CPU runs.
Machine* fuzz_machine(bool decoded) {
  auto* m = new Machine;
  for (uint32_t off = Machine::kStubBase; off < Machine::kStubBase + 0x4000; ++off)
    m->mem().wb(Machine::kRomSeg, uint16_t(off), 0xCF);
  FarPtr stub = m->add_native([](Regs& r) { r.ax = uint16_t(r.ax * 3 + 1); });
  for (int n = 0; n < 256; ++n) m->set_vector(uint8_t(n), stub);
  m->cpu().set_decoded(decoded);
  m->cpu().set_bare(true);  // no timer ticks: they would come at different moments
  return m;
}

// The RAM that windows show, above 1 MiB, and its size.
constexpr uint32_t kElsewhere = 0x200000, kElsewhereBytes = 0x12000;

// Windows onto kElsewhere by `kind`: 1, the code segment's pages in one piece
// (the decoded path runs code there); 2, the page after the data segment's
// base, so that its accesses run across a window's edge; 3, both, with the
// data page also showing the code's first page (a store there rewrites it).
void windows(Memory& mem, unsigned kind, uint32_t code, uint32_t data) {
  mem.alias(0, 0, Memory::kSize);
  code &= ~0xFFFu, data = (data & ~0xFFFu) + 0x1000;
  if (kind & 1 && code + 0x11000 <= Memory::kSize) mem.alias(code, kElsewhere, 0x11000);
  if (kind & 2 && data + 0x1000 <= Memory::kSize) mem.alias(data, kind & 1 ? kElsewhere : kElsewhere + 0x11000, 0x1000);
}

uint16_t word(const uint8_t* d, size_t n, size_t i) {
  return uint16_t((i < n ? d[i] : 0) | (i + 1 < n ? d[i + 1] << 8 : 0));
}

void print(const char* path, const Regs& r, uint64_t count) {
  fprintf(stderr, "%-7s AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X\n", path, r.ax,
          r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp);
  fprintf(stderr, "        CS=%04X IP=%04X DS=%04X ES=%04X SS=%04X FL=%04X after %llu\n", r.cs, r.ip, r.ds,
          r.es, r.ss, r.flags, (unsigned long long)count);
}

void same(bool ok, const char* what, Machine* fast, Machine* exact, const uint8_t* data, size_t size) {
  if (ok) return;
  fprintf(stderr, "decoded and exact paths differ: %s\n", what);
  print("decoded", fast->cpu().regs(), fast->cpu().instructions());
  print("exact", exact->cpu().regs(), exact->cpu().instructions());
  fprintf(stderr, "input:");
  for (size_t i = 0; i < size && i < 64; ++i) fprintf(stderr, " %02X", data[i]);
  fprintf(stderr, "\n");
  if (FILE* f = fopen("decoded-difference.bin", "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine* fast = fuzz_machine(true);
  static Machine* exact = fuzz_machine(false);
  static uint8_t* image = new uint8_t[Memory::kSize + kElsewhereBytes];
  const uint8_t mode = size ? data[0] : 0;
  Regs r;
  r.cs = word(data, size, 1);
  r.ip = uint16_t(word(data, size, 3) & 0x0FFF);
  r.ds = r.es = r.ss = mode & 4 ? r.cs : word(data, size, 5);
  r.sp = word(data, size, 7);
  r.cx = word(data, size, 9);
  r.bx = word(data, size, 11) & 0x0FFF;
  const unsigned kind = word(data, size, 11) >> 14;
  r.si = r.ip, r.di = uint16_t(r.ip + 8), r.bp = r.sp;
  r.flags = uint16_t((mode & 0x20 ? TF : 0) | (mode & 0x80 ? DF : 0));
  // Bits 0, 3 and 6 of the mode: the 8086, else the 286, 386, 486 or Pentium.
  const Model model = mode & 1 ? Model::i8086 : kModels[1 + (mode >> 3 & 1) + (mode >> 5 & 2)];
  const size_t header = 13;
  std::memcpy(image, exact->mem().data(), Memory::kSize);
  std::memcpy(image + Memory::kSize, exact->mem().data() + kElsewhere, kElsewhereBytes);
  for (Machine* m : {fast, exact}) {
    m->cpu().set_model(model);
    m->mem().set_a20(mode & 2);
    windows(m->mem(), kind, uint32_t(r.cs) << 4, uint32_t(r.ds) << 4);
    std::memcpy(m->mem().data(), image, Memory::kSize);
    std::memcpy(m->mem().data() + kElsewhere, image + Memory::kSize, kElsewhereBytes);
    if (size > header) m->mem().write(r.cs, r.ip, data + header, size - header);
    m->cpu().set_regs(r);
    m->cpu().run(1000 + (mode >> 3 & 3) * 3);
  }
  const Regs a = fast->cpu().regs(), b = exact->cpu().regs();
  same(std::memcmp(&a, &b, sizeof a) == 0, "registers", fast, exact, data, size);
  same(fast->cpu().instructions() == exact->cpu().instructions(), "instruction count", fast, exact, data, size);
  same(std::memcmp(fast->mem().data(), exact->mem().data(), Memory::kSize) == 0, "memory", fast, exact, data, size);
  same(std::memcmp(fast->mem().data() + kElsewhere, exact->mem().data() + kElsewhere, kElsewhereBytes) == 0,
       "memory behind the windows", fast, exact, data, size);
  return 0;
}
