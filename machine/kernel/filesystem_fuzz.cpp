// Random INT 21h calls with random names, registers and pointers (some of
// them wrapping at 64 KiB or 1 MiB). Nothing may crash or hang, nothing
// outside the mounted directory may change, and InDOS and the critical-error
// flag are clear again after every call.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"
#include "testing/temp_dir.h"

using namespace machine;

namespace {

constexpr uint16_t kPsp = 0x1000, kSeg = 0x2000;
// Everything but the console, the ends and starts of processes and the
// calls that write vectors or PSPs where they are told.
constexpr uint8_t kFuncs[] = {
    0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
    0x1C, 0x1F, 0x21, 0x22, 0x23, 0x24, 0x27, 0x28, 0x29, 0x2A, 0x2C, 0x2F, 0x30, 0x32, 0x33,
    0x34, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43,
    0x44, 0x45, 0x46, 0x47, 0x4E, 0x4F, 0x53, 0x54, 0x56, 0x57, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x63, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x71, 0xFF};

struct World {
  tessera_testing::TempDir tmp;
  std::string base = tmp.path(), root, sentinel;
  std::unique_ptr<Machine> m;

  World() {
    root = base + "/c";
    sentinel = base + "/outside/SENTINEL.TXT";
    std::filesystem::create_directories(base + "/outside");
    std::ofstream(sentinel) << "untouched";
    reset_root();
    m = std::make_unique<Machine>();
    m->kernel().set_current_psp(kPsp);
    m->kernel().fs().setup_std_handles(kPsp);
    m->set_vector(0x24, m->add_native([](Regs& r) { r.set_al(3); }));  // Fail
    for (char d : {'C', 'D'}) {
      MountOptions o;
      o.host_dir = root;
      o.read_only = d == 'D';
      m->kernel().fs().mount(d, o, nullptr);
    }
  }

  void reset_root() {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/SUB");
    std::ofstream(root + "/FILE.TXT") << "data";
    symlink((base + "/outside").c_str(), (root + "/OUT").c_str());
  }

  void check_flags() {
    Regs r;
    r.ax = 0x3400;
    m->interrupt(0x21, r);
    if (m->mem().rb(r.es, r.bx) || m->mem().rb(r.es, uint16_t(r.bx - 1))) {
      fprintf(stderr, "InDOS or the critical-error flag stayed set\n");
      abort();
    }
  }

  void check_sandbox() {
    std::ifstream in(sentinel);
    std::string s;
    in >> s;
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(base + "/outside")) n += !e.path().empty();
    if (s != "untouched" || n != 1) {
      fprintf(stderr, "a DOS call reached outside its mount\n");
      abort();
    }
  }
};

Regs call(Machine& m, Regs r) {
  m.interrupt(0x21, r);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  static unsigned runs = 0;
  Machine& m = *w.m;
  Memory& mem = m.mem();
  size_t pos = 0;
  auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
  mem.ww(kSeg, 0x400, 0);
  call(m, Regs{.ax = 0x1A00, .dx = 0x400, .ds = kSeg});
  while (pos < size) {
    Regs r;
    r.ax = uint16_t(kFuncs[next() % std::size(kFuncs)] << 8 | next());
    r.bx = next() % 24;
    r.cx = uint16_t(next() | next() << 8);
    r.ds = r.es = kSeg;
    r.dx = r.si = 0;
    r.di = 0x100;
    // Now and then the buffers sit where they wrap: at the end of the
    // segment, at the end of the first MiB, or anywhere above the kernel.
    uint8_t where = next();
    uint16_t base = 0;
    if (where % 8 == 1) base = 0xFFC0;
    if (where % 8 == 2) r.ds = r.es = 0xFFFF, base = 0xFFC0;
    if (where % 8 == 3) r.ds = r.es = uint16_t(0x2000 + (next() | next() << 8) % 0x8000), base = uint16_t(next() << 8 | next());
    r.dx = r.si = base;
    r.di = uint16_t(base + 0x100);
    // Two names from the input, each up to a newline.
    for (uint16_t at : {base, uint16_t(base + 0x100)}) {
      size_t len = 0;
      while (pos < size && data[pos] != '\n' && len < 200) mem.wb(r.ds, uint16_t(at + len++), data[pos++]);
      mem.wb(r.ds, uint16_t(at + len), 0);
      if (pos < size) ++pos;
    }
    // A whole segment of blanks for a file name to be parsed from.
    if (where == 0xFF && r.ah() == 0x29) {
      for (uint32_t i = 0; i < 0x10000; ++i) mem.wb(r.ds, uint16_t(i), ' ');
    }
    uint8_t ah = r.ah();
    if (ah == 0x3F || ah == 0x40) {
      // Keep away from the console: it would wait for keys or print.
      Regs q = call(m, Regs{.ax = 0x4400, .bx = r.bx});
      if (q.carry() || (q.dx & 0x83) > 0x80 || (q.dx & 0x80 && ah == 0x3F)) continue;
      r.cx &= 0x1FF;
      r.dx = 0x800;
    }
    if (ah == 0x1A) r.dx &= 0x7FF, r.ds = kSeg;
    call(m, r);
    w.check_flags();
  }
  w.check_sandbox();
  if (++runs % 256 == 0) {
    m.kernel().fs().close_process_handles(kPsp);
    m.kernel().fs().setup_std_handles(kPsp);
    mem.write_asciiz(kSeg, 0, "C:\\");
    call(m, Regs{.ax = 0x3B00, .dx = 0, .ds = kSeg});
    w.reset_root();
  }
  return 0;
}
