/*
 * Answers a DOS program's requests for extended memory, the HMA and the A20 line. A program learns
 * the entry address from multiplex(); the code bytes there lead into call(), which picks a handler
 * by AH. Handlers read and write the caller's registers, and done() and failed() set the common
 * result: AX 1, or AX 0 with an error code in BL. Blocks live in a fixed table whose sizes and
 * starts are in KB, while their memory comes from a pool shared with others. The 32-bit calls
 * reuse the 16-bit handlers where they can.
 */
#include "machine/xms/xms_driver.h"

#include <algorithm>

#include "machine/bios/pc.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

enum : uint8_t {
  kNotImplemented = 0x80,
  kHmaInUse = 0x91,
  kHmaNotAllocated = 0x93,
  kA20StillOn = 0x94,
  kNoMemory = 0xA0,
  kNoHandles = 0xA1,
  kBadHandle = 0xA2,
  kBadSourceHandle = 0xA3,
  kBadSourceOffset = 0xA4,
  kBadDestHandle = 0xA5,
  kBadDestOffset = 0xA6,
  kBadLength = 0xA7,
  kNotLocked = 0xAA,
  kLocked = 0xAB,
  kLockOverflow = 0xAC,
  kNoUmbs = 0xB1,
  kBadUmb = 0xB2,
};

constexpr uint16_t kVersion = 0x0300, kRevision = 0x0100;

// Returns false, as done() returns true, so that a handler can end with it and call32() can tell
// how allocate() went.
bool failed(Regs& r, uint8_t code) {
  r.ax = 0;
  r.set_bl(code);
  return false;
}

bool done(Regs& r) {
  r.ax = 1;
  return true;
}

uint16_t cap16(uint32_t v) { return uint16_t(std::min<uint32_t>(v, 0xFFFF)); }

}  // namespace

XmsDriver::XmsDriver(Machine& m, ExtendedPool& pool) : m_(m), pool_(pool) {
  const FarPtr stub = m.add_native([this](Regs& r) { call(r); });
  // The short jump skips the three NOPs and lands on PUSHF at offset 5. With the flags pushed
  // first, the far call leaves the same stack frame as an INT: flags, CS, IP.
  const uint8_t entry[] = {0xEB, 0x03, 0x90, 0x90, 0x90, 0x9C, 0x9A, uint8_t(stub.off),
                           uint8_t(stub.off >> 8), uint8_t(stub.seg), uint8_t(stub.seg >> 8), 0xCB};
  m.mem().write(kEntry.seg, kEntry.off, entry, sizeof entry);
  // Saved before the vector is replaced, because multiplex() passes on whatever it does not
  // answer.
  old_int2f_ = m.vector(0x2F);
  m.set_vector(0x2F, m.add_native([this](Regs& r) { multiplex(r); }));
}

void XmsDriver::multiplex(Regs& r) {
  if (r.ax == 0x4300) return r.set_al(0x80);
  if (r.ax == 0x4310) {
    r.es = kEntry.seg;
    r.bx = kEntry.off;
    return;
  }
  m_.chain(old_int2f_, r);
}

void XmsDriver::call(Regs& r) {
  const uint8_t fn = r.ah();
  if (fn != 0x00) hook_int15();
  switch (fn) {
    case 0x00:
      r.ax = kVersion;
      r.bx = kRevision;
      r.dx = 1;  // there is an HMA
      return;
    case 0x01: request_hma(r); return;
    case 0x02: release_hma(r); return;
    case 0x03: global_a20(r, true); return;
    case 0x04: global_a20(r, false); return;
    case 0x05: local_a20(r, true); return;
    case 0x06: local_a20(r, false); return;
    case 0x07:
      r.ax = m_.mem().a20();
      r.set_bl(0);
      return;
    case 0x08: free_memory(r); return;
    case 0x09: allocate(r, r.dx); return;
    case 0x0A: release(r); return;
    case 0x0B: move(r); return;
    case 0x0C: lock(r); return;
    case 0x0D: unlock(r); return;
    case 0x0E: info(r); return;
    case 0x0F: reallocate(r, r.bx); return;
    case 0x10:  // DOS owns the upper memory: none is left to hand out
      r.dx = 0;
      failed(r, kNoUmbs);
      return;
    case 0x11:
    case 0x12: failed(r, kBadUmb); return;
    case 0x88:
    case 0x89:
    case 0x8E:
    case 0x8F: call32(r, fn); return;
    default:
      failed(r, kNotImplemented);
      return;
  }
}

void XmsDriver::process_ended(uint16_t psp) {
  // A lock does not keep a block here: the owner is gone, so its memory goes back whatever the
  // count.
  for (Block& b : blocks_)
    if (b.used && b.owner == psp) {
      pool_.give(b.start, b.kb);
      b = Block{};
    }
  if (hma_used_ && hma_owner_ == psp) hma_used_ = false;
}

// Old INT 15h clients are told there is no extended memory left for them.
void XmsDriver::hook_int15() {
  // Hooking twice would store the first hook as the old vector, and as both read old_int15_, the
  // first would then chain to itself without end.
  if (int15_hooked_) return;
  int15_hooked_ = true;
  old_int15_ = m_.vector(0x15);
  m_.set_vector(0x15, m_.add_native([this](Regs& r) {
    if (r.ah() != 0x88) return m_.chain(old_int15_, r);
    r.ax = 0;
    r.set_flag(CF, false);
  }));
}

void XmsDriver::set_a20(bool on) { m_.pc().set_a20(on); }

XmsDriver::Block* XmsDriver::block(uint16_t handle) {
  // Handles are the table index plus one, which leaves 0 free to mean real-mode memory in
  // region().
  if (handle == 0 || handle > kHandles || !blocks_[handle - 1].used) return nullptr;
  return &blocks_[handle - 1];
}

uint16_t XmsDriver::free_handles() const {
  return uint16_t(std::count_if(std::begin(blocks_), std::end(blocks_), [](const Block& b) { return !b.used; }));
}

bool XmsDriver::request_hma(Regs& r) {
  if (hma_used_) return failed(r, kHmaInUse);
  hma_used_ = true;
  hma_owner_ = m_.kernel().current_psp();
  return done(r);
}

bool XmsDriver::release_hma(Regs& r) {
  if (!hma_used_) return failed(r, kHmaNotAllocated);
  hma_used_ = false;
  return done(r);
}

// The global flag and the local count together decide the line; a request
// to switch it off while the other still holds it fails with 94h.
bool XmsDriver::global_a20(Regs& r, bool on) {
  // The flag changes even when the call fails. With the global flag on and a local count of 1, 04h
  // clears the flag and returns 94h with the line still on; the next 06h brings the count to 0 and
  // switches it off.
  global_ = on;
  if (on || local_ == 0) {
    set_a20(on);
    return done(r);
  }
  set_a20(true);
  return failed(r, kA20StillOn);
}

bool XmsDriver::local_a20(Regs& r, bool on) {
  if (on) {
    ++local_;
    set_a20(true);
    return done(r);
  }
  // Stops at 0, so an unmatched disable cannot wrap the count and hold the line on.
  if (local_ > 0) --local_;
  if (local_ == 0 && !global_) {
    set_a20(false);
    return done(r);
  }
  set_a20(true);
  return failed(r, kA20StillOn);
}

bool XmsDriver::free_memory(Regs& r) {
  // A 16-bit register holds at most 65535 KB, so 100000 KB free is reported as FFFFh.
  r.ax = cap16(pool_.largest());
  r.dx = cap16(pool_.total());
  r.set_bl(pool_.total() ? 0 : kNoMemory);
  return r.bl() == 0;
}

bool XmsDriver::allocate(Regs& r, uint32_t kb) {
  auto slot = std::find_if(std::begin(blocks_), std::end(blocks_), [](const Block& b) { return !b.used; });
  if (slot == std::end(blocks_)) return failed(r, kNoHandles);
  // Taken only once a slot is found, so a full table costs the pool nothing. Zero KB succeeds and
  // still uses up a handle.
  auto start = pool_.take(kb);
  if (!start) return failed(r, kNoMemory);
  *slot = Block{true, *start, kb, 0, m_.kernel().current_psp()};
  r.dx = uint16_t(slot - std::begin(blocks_) + 1);
  return done(r);
}

bool XmsDriver::release(Regs& r) {
  Block* b = block(r.dx);
  if (!b) return failed(r, kBadHandle);
  if (b->locks) return failed(r, kLocked);
  pool_.give(b->start, b->kb);
  *b = Block{};
  return done(r);
}

uint8_t XmsDriver::region(uint16_t handle, uint32_t offset, uint32_t length, bool source, uint32_t* linear) {
  // The segment is in the high word: FFFF0010h is FFFF:0010, linear 100000h, the first byte of the
  // HMA. The A20 state plays no part.
  if (handle == 0) {  // a real-mode far pointer, offset first
    *linear = (offset >> 16 << 4) + (offset & 0xFFFF);
    return uint64_t(*linear) + length <= Memory::kSize ? 0 : kBadLength;
  }
  const Block* b = block(handle);
  if (!b) return source ? kBadSourceHandle : kBadDestHandle;
  const uint64_t size = uint64_t(b->kb) << 10;
  // An offset equal to the size passes, but then only a length of 0 gets through the next check,
  // whose 64-bit sum cannot wrap.
  if (offset > size) return source ? kBadSourceOffset : kBadDestOffset;
  if (offset + uint64_t(length) > size) return kBadLength;
  *linear = (b->start << 10) + offset;
  return 0;
}

// Overlapping moves come out as if the source were read whole first.
bool XmsDriver::move(Regs& r) {
  Memory& mem = m_.mem();
  // Reads the caller's parameter block at DS:SI: length at 0, source handle at 4 and offset at 6,
  // destination handle at 10 and offset at 12. Each word is read by segment and offset, so the
  // block wraps inside its segment.
  auto dword = [&](uint16_t at) { return uint32_t(mem.rw(r.ds, uint16_t(r.si + at))) | uint32_t(mem.rw(r.ds, uint16_t(r.si + at + 2))) << 16; };
  const uint32_t length = dword(0);
  if (length & 1) return failed(r, kBadLength);
  uint32_t from = 0, to = 0;
  if (uint8_t e = region(mem.rw(r.ds, uint16_t(r.si + 4)), dword(6), length, true, &from)) return failed(r, e);
  if (uint8_t e = region(mem.rw(r.ds, uint16_t(r.si + 10)), dword(12), length, false, &to)) return failed(r, e);
  mem.copy(to, from, length);
  return done(r);
}

bool XmsDriver::lock(Regs& r) {
  Block* b = block(r.dx);
  if (!b) return failed(r, kBadHandle);
  if (b->locks == 0xFF) return failed(r, kLockOverflow);
  ++b->locks;
  // The address goes out in DX:BX: a block at 1088 KB gives 110000h, so DX 0011h and BX 0. It
  // holds while the lock does, because release() and reallocate() refuse a locked block.
  const uint32_t address = b->start << 10;
  r.dx = uint16_t(address >> 16);
  r.bx = uint16_t(address);
  return done(r);
}

bool XmsDriver::unlock(Regs& r) {
  Block* b = block(r.dx);
  if (!b) return failed(r, kBadHandle);
  if (b->locks == 0) return failed(r, kNotLocked);
  --b->locks;
  return done(r);
}

bool XmsDriver::info(Regs& r) {
  Block* b = block(r.dx);
  if (!b) return failed(r, kBadHandle);
  r.set_bh(b->locks);
  r.set_bl(uint8_t(std::min<uint16_t>(free_handles(), 0xFF)));
  r.dx = cap16(b->kb);
  return done(r);
}

// Grows in place when the memory behind the block is free, else moves the
// block to a piece that fits; shrinking gives the top back.
bool XmsDriver::reallocate(Regs& r, uint32_t kb) {
  Block* b = block(r.dx);
  if (!b) return failed(r, kBadHandle);
  if (b->locks) return failed(r, kLocked);
  if (kb <= b->kb) {
    // Cutting a block at 2000 from 100 KB to 60 gives back 2060 to 2100; an unchanged size gives
    // back 0 KB, which does nothing.
    pool_.give(b->start + kb, b->kb - kb);
  } else if (!pool_.extend(b->start, b->kb, kb - b->kb)) {
    // The new piece is taken while the old one is still held, so the two cannot overlap and a
    // failure leaves the block as it was. The whole new size must therefore be free elsewhere.
    auto start = pool_.take(kb);
    if (!start) return failed(r, kNoMemory);
    m_.mem().copy(*start << 10, b->start << 10, b->kb << 10);
    pool_.give(b->start, b->kb);
    b->start = *start;
  }
  if (kb == 0) b->start = 0;
  b->kb = kb;
  return done(r);
}

// The 32-bit registers are the caller's as the CPU holds them: the upper
// halves come from there and go back there, the low halves are `r`.
void XmsDriver::call32(Regs& r, uint8_t fn) {
  Cpu& cpu = m_.cpu();
  if (!traits(cpu.model()).ops386) {
    failed(r, kNotImplemented);
    return;
  }
  Regs32 x = cpu.regs32();
  // An upper half that no case below sets goes back as the caller had it.
  uint32_t ax_hi = x.eax >> 16, cx_hi = x.ecx >> 16, dx_hi = x.edx >> 16;
  const auto split = [](uint32_t v, uint16_t& low, uint32_t& high) {
    low = uint16_t(v);
    high = v >> 16;
  };
  switch (fn) {
    case 0x88: {
      const uint32_t total = pool_.total();
      split(total ? pool_.largest() : 0, r.ax, ax_hi);
      split(total, r.dx, dx_hi);
      // With 64 MiB of extended memory this is 040FFFFFh.
      split(m_.mem().size() - 1, r.cx, cx_hi);  // the highest byte of memory
      r.set_bl(total ? 0 : kNoMemory);
      break;
    }
    case 0x89:
      // The handle fills only DX, so the upper half of the requested size must go: asking for
      // 70000 KB (11170h) would otherwise return handle 1 as 10001h.
      if (allocate(r, dx_hi << 16 | r.dx)) dx_hi = 0;
      break;
    case 0x8E: {
      const Block* b = block(r.dx);
      if (!b) {
        failed(r, kBadHandle);
        break;
      }
      r.set_bh(b->locks);
      r.cx = free_handles();
      // The size is not capped here, unlike in info(), as EDX holds all of it.
      split(b->kb, r.dx, dx_hi);
      done(r);
      break;
    }
    default: reallocate(r, (x.ebx & 0xFFFF0000u) | r.bx); break;  // 8Fh
  }
  x.eax = ax_hi << 16 | r.ax, x.ecx = cx_hi << 16 | r.cx, x.edx = dx_hi << 16 | r.dx;
  cpu.set_gprs32(x);
}

}  // namespace machine
