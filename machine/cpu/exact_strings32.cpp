// The 386's instructions whose registers the address size picks (67h) and
// the string instructions at a 32-bit operand size (66h): LOOPcc and JECXZ
// count ECX, MOV with a direct offset takes 32 bits of it, XLAT adds EBX,
// MOVS CMPS STOS LODS SCAS INS OUTS step ESI and EDI and repeat on ECX. In
// real mode an offset beyond FFFFh raises #GP (#SS through SS).
#include "machine/cpu/alu.h"
#include "machine/cpu/widths.h"

namespace machine {

namespace {

// The offset of an element of `bytes` at `off`: real mode checks the 64 KiB
// limit here, protected mode at the access.
uint32_t within(const Core& c, int sreg, uint32_t off, unsigned bytes) {
  if (c.protected_mode()) return off;
  if (off + (bytes - 1) > c.seg[sreg].limit) throw Fault{sreg == SS ? kStackFault : kGeneralProtection};
  return uint16_t(off);
}

template <int W>
uint32_t in_w(Core& c, uint16_t port) {
  if constexpr (W == 8) return c.in8(port);
  else if constexpr (W == 16) return c.in16(port);
  else return c.in32(port);
}
template <int W>
void out_w(Core& c, uint16_t port, uint32_t v) {
  if constexpr (W == 8) c.out8(port, uint8_t(v));
  else if constexpr (W == 16) c.out16(port, uint16_t(v));
  else c.out32(port, v);
}

// One string instruction at element width W, with 16- or 32-bit pointers
// and counter (A32), repeated under REP.
template <int W, bool A32>
void string_op(Core& c, uint8_t op) {
  constexpr unsigned kBytes = W / 8;
  const auto pointer = [&](int i) -> uint32_t { return A32 ? c.r[i].e : c.r[i].x; };
  const auto advance = [&](int i) {
    const uint32_t v = pointer(i) + (c.f.has(DF) ? -kBytes : kBytes);
    if (A32) c.r[i].e = v;
    else c.r[i].x = uint16_t(v);
  };
  const int src = c.data_seg();
  const uint8_t kind = op & 0xFE;
  const auto once = [&] {
    const auto source = [&] { return read_w<W>(c, src, within(c, src, pointer(SI), kBytes)); };
    const auto target = [&] { return within(c, ES, pointer(DI), kBytes); };
    switch (kind) {
      case 0xA4: write_w<W>(c, ES, target(), source()); advance(SI), advance(DI); break;
      case 0xA6: {
        const uint32_t a = source(), b = read_w<W>(c, ES, target());
        alu::sub<W>(c.f, a, b);
        advance(SI), advance(DI);
        break;
      }
      case 0xAA: write_w<W>(c, ES, target(), reg_w<W>(c, AX)); advance(DI); break;
      case 0xAC: set_reg_w<W>(c, AX, source()); advance(SI); break;
      case 0x6C: {  // INS: the element's place is checked before the port is read
        const uint32_t at = target();
        if (c.protected_mode()) c.checked(ES, at, kBytes, true);
        write_w<W>(c, ES, at, in_w<W>(c, c.r[DX].x));
        advance(DI);
        break;
      }
      case 0x6E: out_w<W>(c, c.r[DX].x, source()); advance(SI); break;
      default: alu::sub<W>(c.f, reg_w<W>(c, AX), read_w<W>(c, ES, target())); advance(DI); break;
    }
  };
  if (!c.rep) return once();
  const bool compares = kind == 0xA6 || kind == 0xAE, while_equal = c.rep == 0xF3;
  for (;;) {
    const uint32_t count = A32 ? c.r[CX].e : c.r[CX].x;
    if (count == 0) return;
    once();
    if (A32) c.r[CX].e = count - 1;
    else c.r[CX].x = uint16_t(count - 1);
    if (compares && c.f.zf() != while_equal) return;
  }
}

template <bool A32>
bool strings(Core& c, uint8_t op) {
  if ((op < 0xA4 || op > 0xAF || op == 0xA8 || op == 0xA9) && (op < 0x6C || op > 0x6F)) return false;
  if (!(op & 1)) string_op<8, A32>(c, op);
  else if (c.opsize32) string_op<32, A32>(c, op);
  else string_op<16, A32>(c, op);
  return true;
}

}  // namespace

template <Model M>
bool Core::step_sized(uint8_t op) {
  if (!addr32) return opsize32 && strings<false>(*this, op);
  if (strings<true>(*this, op)) return true;
  switch (op) {
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: {
      const int8_t d = int8_t(fetch8());
      bool taken;
      if (op == 0xE3) {
        taken = r[CX].e == 0;
      } else {
        taken = --r[CX].e != 0;
        if (op == 0xE0) taken = taken && !f.zf();
        if (op == 0xE1) taken = taken && f.zf();
      }
      if (taken) jump_to(eip + d);
      return true;
    }
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: {
      const int sreg = data_seg();
      const uint32_t off = fetch_w<32>(*this);
      const unsigned bytes = !(op & 1) ? 1 : opsize32 ? 4 : 2;
      const uint32_t at = within(*this, sreg, off, bytes);
      if (op == 0xA0) r8(0) = read8(sreg, at);
      else if (op == 0xA2) write8(sreg, at, r8(0));
      else if (opsize32) op == 0xA1 ? void(r[AX].e = read32(*this, sreg, at)) : write32(*this, sreg, at, r[AX].e);
      else op == 0xA1 ? void(r[AX].x = read16(sreg, at)) : write16(sreg, at, r[AX].x);
      return true;
    }
    case 0xD7: {
      const int sreg = data_seg();
      r8(0) = read8(sreg, within(*this, sreg, r[BX].e + r8(0), 1));
      return true;
    }
    default:
      return false;
  }
}

template bool Core::step_sized<Model::i80386>(uint8_t);
template bool Core::step_sized<Model::i80486>(uint8_t);
template bool Core::step_sized<Model::pentium>(uint8_t);

}  // namespace machine
