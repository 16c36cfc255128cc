/*
 * Tests two sides of the shell's door to the machine: registers passing through a native interrupt
 * handler and back, and far memory access across the 1 MiB line with A20 off and on.
 */
#include "dos/int86.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dosapi.h"
#include "dos/farmem.h"
#include "testing/shell_machine.h"

namespace {

using tessera_testing::ShellMachine;

// Each register gets a value of its own in both directions, so a swapped or forgotten copy shows
// up.
TEST(Door, NativeHandlersGetAndSetEveryRegister) {
  ShellMachine t{ShellMachine::bare()};
  dos::Regs seen;
  dos::FarPtr stub = dos::native_stub([&](dos::Regs& r) {
    seen = r;
    r.ax = 0xA0A0; r.bx = 0xB0B0; r.cx = 0xC0C0; r.dx = 0xD0D0;
    r.si = 0x5151; r.di = 0xD1D1; r.bp = 0xB9B9; r.ds = 0x1234; r.es = 0x4321;
    // Clears carry, which the caller set, and sets zero, so both changes must travel back.
    r.flags = uint16_t((r.flags & ~dos::FLAG_CARRY) | dos::FLAG_ZERO);
  });
  dos_set_vector(0x61, stub.seg, stub.off);

  dos::Regs r;
  r.ax = 0x1111; r.bx = 0x2222; r.cx = 0x3333; r.dx = 0x4444;
  r.si = 0x5555; r.di = 0x6666; r.bp = 0x7777; r.ds = 0x8888; r.es = 0x9999;
  r.flags = dos::FLAG_CARRY;
  dos::intr(0x61, r);

  EXPECT_EQ(seen.ax, 0x1111); EXPECT_EQ(seen.bx, 0x2222); EXPECT_EQ(seen.cx, 0x3333);
  EXPECT_EQ(seen.dx, 0x4444); EXPECT_EQ(seen.si, 0x5555); EXPECT_EQ(seen.di, 0x6666);
  EXPECT_EQ(seen.bp, 0x7777); EXPECT_EQ(seen.ds, 0x8888); EXPECT_EQ(seen.es, 0x9999);
  EXPECT_TRUE(seen.carry());
  EXPECT_EQ(r.ax, 0xA0A0); EXPECT_EQ(r.bx, 0xB0B0); EXPECT_EQ(r.cx, 0xC0C0);
  EXPECT_EQ(r.dx, 0xD0D0); EXPECT_EQ(r.si, 0x5151); EXPECT_EQ(r.di, 0xD1D1);
  EXPECT_EQ(r.bp, 0xB9B9); EXPECT_EQ(r.ds, 0x1234); EXPECT_EQ(r.es, 0x4321);
  EXPECT_FALSE(r.carry());
  EXPECT_TRUE(r.zero());
}

// FFFF:0010 is the first byte past 1 MiB: with the A20 line off it is 0000:0000.
TEST(Door, FarMemoryFollowsTheA20Line) {
  ShellMachine t{ShellMachine::bare()};
  t.put(0xFFFF, 0x0008, "low-end!");
  t.put(0x0000, 0x0000, "wrapped!");
  // Written by linear address, so these bytes land above 1 MiB and not in the wrapped copy at 0.
  for (int i = 0; i < 8; ++i) t.m.mem().write8(0x100000 + i, uint8_t("above1MB"[i]));

  t.m.mem().set_a20(false);
  // FFFF:0008 is linear 0xFFFF8, so 8 bytes end exactly at 1 MiB; a ninth would wrap, and no
  // single span can cover that.
  EXPECT_EQ(dos::far_span(0xFFFF, 0x0008, 8), t.m.mem().data() + 0xFFFF8);
  EXPECT_EQ(dos::far_span(0xFFFF, 0x0008, 9), nullptr);
  dos::far_move(0x2000, 0, 0xFFFF, 0x0008, 16);
  EXPECT_EQ(t.bytes(0x2000, 0, 16), "low-end!wrapped!");
  EXPECT_EQ(dos::far_memcmp(0xFFFF, 0x0008, "low-end!wrapped!", 16), 0);

  t.m.mem().set_a20(true);
  // Reaches to the segment's last byte: 0x0008 + 0xFFF8 is 0x10000.
  EXPECT_NE(dos::far_span(0xFFFF, 0x0008, 0xFFF8), nullptr);
  dos::far_move(0x2000, 0, 0xFFFF, 0x0008, 16);
  EXPECT_EQ(t.bytes(0x2000, 0, 16), "low-end!above1MB");
}

}  // namespace
