// unicorn_rom ROM [--budget N]: a CPU test ROM on unicorn (QEMU's CPU as a
// library) as bare_pc runs it on ours: the image ends at FFFFFh, the CPU
// starts at F000:FFF0 with 16 MiB of zeroed RAM, port E9h is text, ports 80h
// and 190h POST codes. It holds the expectations of the CPU test programs
// against an independent x86 before our CPU has what they test. unicorn
// delivers no exception through the guest's tables: a test that raises one
// stops here with status 4.
// Exit status: 0 HLT with interrupts off, 1 budget spent, 2 bad usage or
// ROM, 3 HLT with interrupts on, 4 unicorn stopped (an exception).
#include <unicorn/unicorn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRam = 16u << 20;
constexpr uint64_t kDefaultBudget = 100'000'000;

bool line_open = false;
uint64_t executed = 0, budget = kDefaultBudget;

void on_code(uc_engine* uc, uint64_t, uint32_t, void*) {
  if (++executed > budget) uc_emu_stop(uc);
}

void on_out(uc_engine*, uint32_t port, int size, uint32_t value, void*) {
  if (port == 0xE9) {
    putchar(int(value & 0xFF));
    line_open = (value & 0xFF) != '\n';
  } else if (port == 0x80 || port == 0x190) {
    printf("%sPOST %02X\n", line_open ? "\n" : "", value & 0xFF);
    line_open = false;
  }
}

uint32_t on_in(uc_engine*, uint32_t, int size, void*) { return size == 1 ? 0xFF : size == 2 ? 0xFFFF : ~0u; }

int usage(const std::string& why) {
  fprintf(stderr, "unicorn_rom: %s\nusage: unicorn_rom ROM [--budget N]\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--budget" && i + 1 < argc) budget = strtoull(argv[++i], nullptr, 10);
    else if (a.starts_with("-") || !path.empty()) return usage("bad argument " + a);
    else path = a;
  }
  if (path.empty()) return usage("no ROM given");
  std::ifstream in(path, std::ios::binary);
  if (!in) return usage("cannot open " + path + ": " + strerror(errno));
  std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)), {});
  if (rom.empty() || rom.size() > 0x10000) return usage(path + ": a ROM image holds 1 to 65536 bytes");

  uc_engine* uc;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) return usage("unicorn cannot make an x86 engine");
  uc_mem_map(uc, 0, kRam, UC_PROT_ALL);
  uc_mem_write(uc, 0x100000 - rom.size(), rom.data(), rom.size());
  uc_hook out_hook, in_hook, code_hook;
  uc_hook_add(uc, &code_hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), nullptr, 1, 0);
  uc_hook_add(uc, &out_hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_out), nullptr, 1, 0, UC_X86_INS_OUT);
  uc_hook_add(uc, &in_hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_in), nullptr, 1, 0, UC_X86_INS_IN);
  uint32_t cs = 0xF000, ip = 0xFFF0, zero = 0;
  uc_reg_write(uc, UC_X86_REG_CS, &cs);
  uc_reg_write(uc, UC_X86_REG_IP, &ip);
  for (int r : {UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_FS, UC_X86_REG_GS})
    uc_reg_write(uc, r, &zero);
  uc_err e = uc_emu_start(uc, 0xFFFF0, 0xFFFFFFFFull, 0, 0);
  fflush(stdout);
  uint32_t eip = 0, flags = 0, code_seg = 0;
  uc_reg_read(uc, UC_X86_REG_EIP, &eip);
  uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
  uc_reg_read(uc, UC_X86_REG_CS, &code_seg);
  uc_close(uc);
  if (e != UC_ERR_OK) {
    fprintf(stderr, "unicorn_rom: stopped at %04X:%08X: %s\n", code_seg, eip, uc_strerror(e));
    return 4;
  }
  const char* how = executed > budget ? "budget spent" : flags & 0x200 ? "HLT with interrupts on" : "HLT";
  fprintf(stderr, "unicorn_rom: %s at %04X:%08X after %llu instructions\n", how, code_seg, eip,
          static_cast<unsigned long long>(executed));
  return executed > budget ? 1 : flags & 0x200 ? 3 : 0;
}
