/*
 * Checks that interrupts reach native callbacks or return untouched from unused vectors, that
 * addresses wrap as the A20 line dictates, and that virtual time stands still between waits.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>

namespace machine {

TEST(Machine, NativeCallbackThroughVector) {
  Machine m;
  int calls = 0;
  FarPtr stub = m.add_native([&](Regs& r) {
    ++calls;
    r.ax = 0x1234;
    r.set_flag(CF, true);
  });
  EXPECT_GE(m.native_at(stub), 0);
  m.set_vector(0x60, stub);
  Regs r;
  m.interrupt(0x60, r);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_TRUE(r.carry());
}

TEST(Machine, UnusedVectorIsBareIret) {
  Machine m;
  Regs r;
  r.ax = 7;
  m.interrupt(0x61, r);
  EXPECT_EQ(r.ax, 7);
  // The default target F000:FF53 is in the stub segment but not on an 8-byte stub boundary, so it
  // is not taken for a callback.
  EXPECT_EQ(m.native_at(m.vector(0x61)), -1);
}

TEST(Memory, SegmentWrapAndA20) {
  Memory mem;
  mem.ww(0x1000, 0xFFFF, 0xBEEF);  // high byte wraps to offset 0 of the segment
  EXPECT_EQ(mem.rb(0x1000, 0xFFFF), 0xEF);
  EXPECT_EQ(mem.rb(0x1000, 0x0000), 0xBE);
  mem.wb(0xFFFF, 0x0010, 0x55);  // linear 100000h: wraps to 0 with A20 off
  EXPECT_EQ(mem.read8(0), 0x55);
  mem.set_a20(true);
  mem.wb(0xFFFF, 0x0010, 0x66);
  EXPECT_EQ(mem.read8(0x100000), 0x66);
  // Address 0 keeps its 55h, so the second write went above 1 MiB instead of wrapping.
  EXPECT_EQ(mem.read8(0), 0x55);
}

TEST(Machine, VirtualTimeMovesOnlyWhenWaiting) {
  Machine m;
  m.set_virtual_time(true);
  uint64_t t0 = m.now_us();
  m.wait_us(5000);
  EXPECT_EQ(m.now_us(), t0 + 5000);
}

}  // namespace machine
