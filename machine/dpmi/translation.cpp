// INT 31h 0300h-0302h: a real-mode interrupt, far call or IRET call with the
// registers of a call structure, on its stack or the host's, and the
// registers it ended with back in the structure (all 32 bits of them on a
// 386 or later).
#include "machine/cpu/cpu.h"
#include "machine/dpmi/dpmi_host.h"

namespace machine {

namespace {

// The call structure's fields.
enum : uint32_t {
  kEdi = 0x00, kEsi = 0x04, kEbp = 0x08, kEbx = 0x10, kEdx = 0x14, kEcx = 0x18, kEax = 0x1C,
  kFlags = 0x20, kEs = 0x22, kDs = 0x24, kIp = 0x2A, kCs = 0x2C, kSp = 0x2E, kSs = 0x30, kSize = 0x32,
};
struct Field {
  uint32_t at;
  uint16_t Regs::*reg;
};
constexpr Field kFields[] = {{kEdi, &Regs::di}, {kEsi, &Regs::si}, {kEbp, &Regs::bp}, {kEbx, &Regs::bx},
                             {kEdx, &Regs::dx}, {kEcx, &Regs::cx}, {kEax, &Regs::ax}, {kFlags, &Regs::flags},
                             {kEs, &Regs::es},  {kDs, &Regs::ds}};
// The dword fields by the CPU's own order in Regs32.
constexpr uint32_t kWide[] = {kEax, kEbx, kEcx, kEdx, kEsi, kEdi, kEbp};
uint32_t* wide(Regs32& x, int i) {
  uint32_t* f[] = {&x.eax, &x.ebx, &x.ecx, &x.edx, &x.esi, &x.edi, &x.ebp};
  return f[i];
}

// 0301h's far call: the CPU's IRET frame (IP, CS, FLAGS) popped into the
// trampoline's words and its IP and CS pushed back as a far return right
// under the copied words, then a far jump to the procedure. No flag or
// register changes on the way.
constexpr uint8_t kFarCall[] = {
    0x2E, 0x8F, 0x06, 0x20, 0x00,  // pop word [cs:20h]
    0x2E, 0x8F, 0x06, 0x22, 0x00,  // pop word [cs:22h]
    0x2E, 0x8F, 0x06, 0x24, 0x00,  // pop word [cs:24h]
    0x2E, 0xFF, 0x36, 0x22, 0x00,  // push word [cs:22h]
    0x2E, 0xFF, 0x36, 0x20, 0x00,  // push word [cs:20h]
    0xEA,                          // jmp far, the target follows
};
constexpr uint16_t kTrampolineData = 0x20;

}  // namespace

void DpmiHost::write_structure(uint32_t at, const Regs& x) {
  Memory& mm = m_.mem();
  for (const Field& f : kFields) mm.write16(at + f.at, x.*f.reg);
  mm.write16(at + kIp, x.ip), mm.write16(at + kCs, x.cs);
  mm.write16(at + kSp, x.sp), mm.write16(at + kSs, x.ss);
}

void DpmiHost::read_structure(uint32_t at, Regs& x) {
  for (const Field& f : kFields) x.*f.reg = m_.mem().read16(at + f.at);
}

bool DpmiHost::real_mode_dos(uint8_t n, Regs& x) {
  x.ss = client().area;
  x.sp = kStackTop;
  m_.cpu().in_real_mode([&] { m_.interrupt(n, x); });
  return !x.carry();
}

bool DpmiHost::translation(Regs& r) {
  if (r.ax < 0x0300 || r.ax > 0x0302) return false;
  Memory& mm = m_.mem();
  uint32_t at;
  if (!linear(r.es, get32(r, &Regs::di, &Regs32::edi), kSize, &at)) return r.fail(0x8025), true;
  Regs x;
  read_structure(at, x);
  x.ip = mm.read16(at + kIp), x.cs = mm.read16(at + kCs);
  x.sp = mm.read16(at + kSp), x.ss = mm.read16(at + kSs);
  if (x.ss == 0 && x.sp == 0) x.ss = client().area, x.sp = kStackTop;
  const uint32_t words = r.cx;
  if (words) {  // the client's stack words, above the real-mode return address
    uint32_t from;
    if (words > 0x100 || x.sp < 2 * words + 0x40 || !linear(r.ss, r.sp, 2 * words, &from))
      return r.fail(0x8021), true;
    x.sp = uint16_t(x.sp - 2 * words);
    for (uint32_t i = 0; i < 2 * words; ++i) mm.wb(x.ss, uint16_t(x.sp + i), mm.read8(from + i));
  }
  x.flags &= ~(IF | TF);
  const uint16_t fn = r.ax;
  const uint8_t n = r.bl();
  FarPtr target = fn == 0x0300 ? m_.vector(n) : FarPtr{x.cs, x.ip};
  if (fn == 0x0301) {
    const uint16_t area = client().area;
    mm.write(area, kTrampoline, kFarCall, sizeof kFarCall);
    mm.ww(area, uint16_t(kTrampoline + sizeof kFarCall), x.ip);
    mm.ww(area, uint16_t(kTrampoline + sizeof kFarCall + 2), x.cs);
    static_assert(kTrampolineData >= sizeof kFarCall + 4);
    target = {uint16_t(area + kTrampoline / 16), 0};
  }
  const bool wide_regs = traits(m_.cpu().model()).ops386;
  Regs32 w;
  for (int i = 0; i < 7; ++i) *wide(w, i) = uint32_t(mm.read16(at + kWide[i])) | uint32_t(mm.read16(at + kWide[i] + 2)) << 16;
  run_real(target, x, wide_regs ? &w : nullptr);
  for (const Field& f : kFields) mm.write16(at + f.at, x.*f.reg);
  if (wide_regs)
    for (int i = 0; i < 7; ++i) mm.write16(at + kWide[i] + 2, uint16_t(*wide(w, i) >> 16));
  return true;
}

}  // namespace machine
