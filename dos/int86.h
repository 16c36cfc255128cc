// The shell's door to the machine: software interrupts with a register set and
// access to machine memory by segment and offset. Everything else in the shell
// reaches DOS and the BIOS through this file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

enum : uint16_t { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0, flags = 0;

  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  void set_ax(uint8_t ah, uint8_t al) { ax = uint16_t(ah << 8 | al); }
  bool carry() const { return flags & FLAG_CARRY; }
  bool zero() const { return flags & FLAG_ZERO; }
};

// INT n with the register set; the results come back in r.
void intr(uint8_t n, Regs& r);
// INT 21h, the common case.
inline void int21(Regs& r) { intr(0x21, r); }

// Number of software interrupts issued so far (tests count DOS calls with it).
uint64_t call_count();

// Machine memory.
uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t v);
void pokew(uint16_t seg, uint16_t off, uint16_t v);
void far_read(uint16_t seg, uint16_t off, void* dst, size_t n);
void far_write(uint16_t seg, uint16_t off, const void* src, size_t n);

// The transfer area: a buffer in the shell's own memory block for what DOS
// calls take by address (ASCIIZ names, the DTA, read and write buffers).
// It starts right behind the PSP and holds kXferSize bytes.
constexpr uint16_t kXferParas = 0x800;
constexpr size_t kXferSize = size_t(kXferParas) * 16;
uint16_t xfer_seg();
// The PSP segment of the shell as a process.
uint16_t shell_psp();

}  // namespace dos
