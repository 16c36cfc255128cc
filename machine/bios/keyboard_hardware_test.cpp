// Typed keys as hardware, through the binary: KEYHOOK reads a key script
// with a keyboard handler of its own (chained to the BIOS's or not), by
// polling the controller with IRQ 1 masked, and through an INT 15h 4Fh hook.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "machine/bios/pic.h"
#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::dosprog;

TEST(KeyboardHardware, ProgramsReadTypedKeysTheirOwnWay) {
  tessera_testing::TempDir c;
  c.write("KEYHOOK.COM", dosprog("KEYHOOK.COM"));
  // a, A (with Shift), x, q: make and break codes in the order typed.
  const std::string codes = "1E 9E 2A 1E 9E AA 2D AD 10 ";
  struct Case {
    const char* mode;
    std::string out;
  } cases[] = {
      {"O", codes},
      // The BIOS queued each key as its make code passed: the script's keys
      // all reached the program's handler, in order, then the BIOS.
      {"C", "1E =a =A =x =q =\r " + codes.substr(3) + "90 1C 9C "},
      {"P", "BA " + codes},  // the mask read back with line 1 set
      {"H", "bBq"},          // a turned into b (Shift kept), x swallowed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    auto run = tessera_testing::run_tessera_on(c.path(), {"/C", std::string("KEYHOOK ") + k.mode},
                                               "aAxq\r\n");
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, k.out + "\r\n\r\n");
  }
}

// The shell's own key reads still go through INT 09h and keep a script's order.
TEST(KeyboardHardware, TypedAheadKeysKeepTheirOrderAcrossAProgram) {
  tessera_testing::TempDir c;
  c.write("KEYHOOK.COM", dosprog("KEYHOOK.COM"));
  auto run = tessera_testing::run_tessera_on(c.path(), {}, "KEYHOOK O\r\nqecho after\r\nexit\r\n");
  EXPECT_THAT(run.out, HasSubstr("10 \r\n\r\nC:\\>echo after\r\nafter\r\n"));
}

TEST(Pic, PriorityMaskAndEndOfInterrupt) {
  machine::Pic pic(0x08, 0x00);
  pic.raise(1);
  pic.raise(0);
  EXPECT_EQ(pic.pending(), 0);  // line 0 first
  EXPECT_EQ(pic.acknowledge(0), 0x08);
  EXPECT_EQ(pic.pending(), -1);  // line 1 waits behind line 0 in service
  EXPECT_EQ(pic.port_in(0), 0x02);  // IRR
  pic.port_out(0, 0x0B);            // read ISR
  EXPECT_EQ(pic.port_in(0), 0x01);
  pic.port_out(0, 0x20);  // non-specific EOI
  EXPECT_EQ(pic.pending(), 1);
  pic.port_out(1, 0x02);  // masked
  EXPECT_EQ(pic.pending(), -1);
  EXPECT_EQ(pic.port_in(1), 0x02);
  // Initialisation words move the vector base and clear the mask.
  for (uint8_t icw : {0x11, 0x50, 0x04, 0x01}) pic.port_out(icw == 0x11 ? 0 : 1, icw);
  EXPECT_EQ(pic.port_in(1), 0x00);
  pic.raise(1);
  EXPECT_EQ(pic.acknowledge(pic.pending()), 0x51);
  pic.port_out(0, 0x0B);
  EXPECT_EQ(pic.port_in(0), 0x02);
  pic.port_out(0, 0x61);  // specific EOI of line 1
  EXPECT_EQ(pic.port_in(0), 0x00);
}

}  // namespace
