// The 486's additions to the 0Fh map (BSWAP, XADD, CMPXCHG, INVD, WBINVD;
// INVLPG sits in 0Fh 01h) and the Pentium's (CPUID, RDTSC, RDMSR and WRMSR
// of the time-stamp counter, CMPXCHG8B, CMOVcc), on the exact path.
#include "machine/cpu/exact_486.h"

#include "machine/cpu/alu.h"
#include "machine/cpu/widths.h"

namespace machine {

namespace {

constexpr uint32_t kTscMsr = 0x10;

// CPUID's feature bits (leaf 1, EDX): what this CPU has built.
enum Feature : uint32_t { kFpu = 1u << 0, kTsc = 1u << 4, kCx8 = 1u << 8, kCmov = 1u << 15 };

// Family 5, model 2, stepping 12: a Pentium as CPUID leaf 1 names it.
constexpr uint32_t kSignature = 0x52C;

void set_zero_flag(Flags& f, bool on) {
  const uint16_t v = f.get();
  f.set(uint16_t(on ? v | ZF : v & ~ZF));
}

// XADD: the ModR/M operand gets the sum, the register its old value (so that
// XADD r,r with one register leaves the sum).
template <int W>
void exchange_add(Core& c) {
  c.decode(c.fetch8());
  const uint32_t old = rm_w<W>(c);
  const uint32_t sum = alu::add<W>(c.f, old, reg_w<W>(c, c.reg()));
  if (!c.is_reg()) set_rm_w<W>(c, sum);
  set_reg_w<W>(c, c.reg(), old);
  if (c.is_reg()) set_rm_w<W>(c, sum);
}

// CMPXCHG: the accumulator against the ModR/M operand (flags as CMP). Equal:
// the operand gets the register; else the accumulator gets the operand, which
// is written back unchanged (the processor always writes the destination).
template <int W>
void compare_exchange(Core& c) {
  c.decode(c.fetch8());
  const uint32_t dest = rm_w<W>(c);
  alu::sub<W>(c.f, reg_w<W>(c, AX), dest);
  if (c.f.zf()) return set_rm_w<W>(c, reg_w<W>(c, c.reg()));
  set_rm_w<W>(c, dest);
  set_reg_w<W>(c, AX, dest);
}

// CMPXCHG8B m64 (0Fh C7h /1): EDX:EAX against the qword; equal, it gets
// ECX:EBX, else EDX:EAX gets it.
void compare_exchange8(Core& c) {
  c.decode(c.fetch8());
  if (c.is_reg() || c.reg() != 1) c.invalid();
  // Protected mode checks each dword against the limit, at 32-bit offsets.
  const bool pm = c.protected_mode();
  if (!pm && (c.ea_beyond || c.ea_off > 0xFFF8)) c.beyond_limit();
  const uint32_t at = pm ? c.ea_off32 : c.ea_off, next = pm ? at + 4 : uint16_t(at + 4);
  c.alignment_check(c.seg[c.ea_seg].base + at, 8, true);
  const uint32_t low = read32(c, c.ea_seg, at), high = read32(c, c.ea_seg, next);
  const bool equal = low == c.r[AX].e && high == c.r[DX].e;
  write32(c, c.ea_seg, at, equal ? c.r[BX].e : low);
  write32(c, c.ea_seg, next, equal ? c.r[CX].e : high);
  if (!equal) c.r[AX].e = low, c.r[DX].e = high;
  set_zero_flag(c.f, equal);
}

// CMOVcc Gv,Ev: the operand is read (and may fault) whatever the condition.
template <int W>
void conditional_move(Core& c, uint8_t op) {
  c.decode(c.fetch8());
  const uint32_t v = rm_w<W>(c);
  if (c.condition(op & 0xF)) set_reg_w<W>(c, c.reg(), v);
}

// BSWAP r32; with a 16-bit operand (undefined) the low word becomes 0, as
// the 486 and Pentium leave it.
template <int W>
void byte_swap(Core& c, uint8_t op) {
  uint32_t& r = c.r[op & 7].e;
  if constexpr (W == 32) r = __builtin_bswap32(r);
  else r &= 0xFFFF0000u;
}

void cpuid(Core& c) {
  const uint32_t leaf = c.r[AX].e;
  if (leaf == 0) {  // the highest leaf and "GenuineIntel"
    c.r[AX].e = 1;
    c.r[BX].e = 0x756E6547, c.r[DX].e = 0x49656E69, c.r[CX].e = 0x6C65746E;
    return;
  }
  // Leaf 1, and (as later processors do) any leaf above the highest.
  c.r[AX].e = kSignature;
  c.r[BX].e = c.r[CX].e = 0;
  c.r[DX].e = kTsc | kCx8 | kCmov | (c.coprocessor ? uint32_t(kFpu) : 0);
}

void read_time_stamp(Core& c) {
  if ((c.sys.cr4 & kCr4Tsd) && c.cpl() != 0) throw Fault{kGeneralProtection, 0};
  const uint64_t t = time_stamp(c);
  c.r[AX].e = uint32_t(t), c.r[DX].e = uint32_t(t >> 32);
}

// RDMSR and WRMSR: the time-stamp counter (MSR 10h) is the only one built.
void model_specific(Core& c, bool write) {
  c.privileged();
  if (c.r[CX].e != kTscMsr) throw Fault{kGeneralProtection, 0};
  if (write) {
    c.tsc_offset = (uint64_t(c.r[DX].e) << 32 | c.r[AX].e) - c.icount;
  } else {
    const uint64_t t = time_stamp(c);
    c.r[AX].e = uint32_t(t), c.r[DX].e = uint32_t(t >> 32);
  }
}

template <int W>
bool run(Core& c, uint8_t op, bool pentium) {
  switch (op) {
    case 0x08: case 0x09: c.privileged(); return true;  // INVD, WBINVD: no cache to drop
    case 0xB0: compare_exchange<8>(c); return true;
    case 0xB1: compare_exchange<W>(c); return true;
    case 0xC0: exchange_add<8>(c); return true;
    case 0xC1: exchange_add<W>(c); return true;
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF:
      byte_swap<W>(c, op);
      return true;
  }
  if (!pentium) return false;
  switch (op) {
    case 0xA2: cpuid(c); return true;
    case 0x31: read_time_stamp(c); return true;
    case 0x30: case 0x32: model_specific(c, op == 0x30); return true;
    case 0xC7: compare_exchange8(c); return true;
  }
  if ((op & 0xF0) != 0x40) return false;
  conditional_move<W>(c, op);
  return true;
}

}  // namespace

uint64_t time_stamp(const Core& c) { return c.icount + c.tsc_offset; }

void invalidate_page(Core& c) {
  c.privileged();
  if (c.is_reg()) c.invalid();
  c.tlb.flush(c.seg[c.ea_seg].base + c.ea_off);
}

template <Model M>
bool run_0f_later(Core& c, uint8_t op) {
  constexpr bool pentium = traits(M).ops586;
  return c.opsize32 ? run<32>(c, op, pentium) : run<16>(c, op, pentium);
}

template bool run_0f_later<Model::i80486>(Core&, uint8_t);
template bool run_0f_later<Model::pentium>(Core&, uint8_t);

}  // namespace machine
