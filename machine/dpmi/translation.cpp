// INT 31h 0300h-0302h: a real-mode interrupt, far call or IRET call with the
// registers of a call structure, on its stack or the host's, and the
// registers it ended with back in the structure.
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

}  // namespace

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
  if (!linear(r.es, r.di, kSize, &at)) return r.fail(0x8025), true;
  Regs x;
  for (const Field& f : kFields) x.*f.reg = mm.read16(at + f.at);
  x.ip = mm.read16(at + kIp), x.cs = mm.read16(at + kCs);
  x.sp = mm.read16(at + kSp), x.ss = mm.read16(at + kSs);
  if (x.ss == 0 && x.sp == 0) x.ss = client().area, x.sp = kStackTop;
  const uint32_t words = r.cx;
  if (words && r.ax == 0x0301) return r.fail(0x8021), true;  // words above a far return: not yet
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
  m_.cpu().in_real_mode([&] {
    if (fn == 0x0300) m_.interrupt(n, x);
    else m_.run_far({x.cs, x.ip}, x);  // an IRET frame: 0301h's RETF leaves its flags behind
  });
  for (const Field& f : kFields) mm.write16(at + f.at, x.*f.reg);
  return true;
}

}  // namespace machine
