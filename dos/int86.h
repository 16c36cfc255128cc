// The shell's door to the machine: software interrupts with a register set,
// machine memory by segment and offset, native interrupt handlers and the
// PC's I/O ports. Everything else in the shell reaches DOS and the BIOS
// through this file; dos/int86.cpp is the one shell source that sees the
// machine (dos/hostlink.h holds the door's host queries).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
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

struct FarPtr {
  uint16_t seg = 0, off = 0;
};

// INT n with the register set; the results come back in r. Once the
// machine is powered off a call throws machine::PowerOff, so that the shell
// unwinds at once, except while the shell unwinds already or a PuttingBack
// lives: then the call runs, and one that the power-off cuts short fails.
void intr(uint8_t n, Regs& r);

// Marks what puts things back on the way out (a destructor, the release of a
// shell's state): its DOS calls never throw, so it runs to its end.
class PuttingBack {
 public:
  PuttingBack();
  ~PuttingBack();
  PuttingBack(const PuttingBack&) = delete;
  PuttingBack& operator=(const PuttingBack&) = delete;
};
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
// The n bytes at seg:off as one host span when they lie in machine memory in
// one piece (no wrap at the A20 line); null otherwise.
uint8_t* far_span(uint16_t seg, uint16_t off, size_t n);

// Changes whenever another machine is attached: what the shell keeps from
// machine memory (far pointers, tables) holds for one value.
uint32_t machine_serial();

// A new native interrupt handler: the address of a stub that calls `handler`
// with the interrupted program's registers, flags included; what the handler
// leaves in them goes back to the program.
using NativeHandler = std::function<void(Regs&)>;
FarPtr native_stub(NativeHandler handler);

// The PC's I/O ports.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// The transfer area: a buffer in the shell's own memory block for what DOS
// calls take by address (ASCIIZ names, the DTA, read and write buffers).
// It starts right behind the PSP and holds kXferSize bytes.
constexpr uint16_t kXferParas = 0x800;
constexpr size_t kXferSize = size_t(kXferParas) * 16;
uint16_t xfer_seg();
// The PSP segment of the shell as a process.
uint16_t shell_psp();

}  // namespace dos
