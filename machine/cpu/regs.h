// The register set that passes through an interrupt: what INT n hands a handler
// and what the handler hands back.
#pragma once
#include <cstdint>

namespace machine {

enum Flag : uint16_t {
  CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080,
  TF = 0x0100, IF = 0x0200, DF = 0x0400, OF = 0x0800,
};

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0, sp = 0;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0;
  uint16_t ip = 0, flags = 0x0002;

  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
  void set_cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
  void set_ch(uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
  void set_dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
  void set_dh(uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }

  bool flag(Flag f) const { return flags & f; }
  void set_flag(Flag f, bool on) { flags = on ? (flags | f) : (flags & ~f); }
  bool carry() const { return flag(CF); }

  // DOS convention: carry clear on success; carry set and the error code in AX on failure.
  void ok() { set_flag(CF, false); }
  void fail(uint16_t error) { ax = error; set_flag(CF, true); }
};

}  // namespace machine
