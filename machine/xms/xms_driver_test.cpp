// The XMS driver as programs call it, through the binary: XMS.COM makes
// every call and shows what came back, a line per step.
#include <string>

#include <gtest/gtest.h>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::dosprog;
using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

TEST(Xms, EveryFunctionAndItsErrors) {
  TempDir c;
  c.write("XMS.COM", dosprog("XMS.COM"));
  auto run = run_tessera_on(c.path(), {"/C", "XMS"});
  EXPECT_EQ(run.out,
            // installed; the control function starts EB 03 90 90 90
            "0080 03EB 9090 \r\n"
            // XMS 3.00, revision 1.00, an HMA
            "0300 0100 0001 \r\n"
            // 64 MB less the HMA free, in one piece
            "FFC0 FFC0 0000 \r\n"
            // HMA taken, then in use; A20 on reaches it, off wraps; released once
            "0001 0000 0091 0001 high 0001 0001 wrap 0001 0000 0093 \r\n"
            // local count 2 -> 1 leaves the line on (94h); global and local together
            "0000 0094 0001 0000 0000 0094 0001 0000 \r\n"
            // two blocks; the first: no locks, 30 handles left, 64 KB
            "0001 0001 0001 001E 0040 \r\n"
            // in at offset 1 and back; overlapping 1 -> 3 and back; conventional to conventional
            "0001 0001 = 0001 0001 = 0001 = \r\n"
            // odd length, bad source handle and offset, bad destination handle
            // and offset, a length that runs past the block
            "0000 00A7 0000 00A3 0000 00A4 0000 00A5 0000 00A6 0000 00A7 \r\n"
            // locked at 110000h, so it cannot be freed; unlocked; not locked
            "0001 0011 0000 0000 00AB 0001 0000 00AA \r\n"
            // grown to 128 KB with its data; both freed; a freed handle is bad
            "0001 0001 0080 0001 = 0001 0001 0000 00A2 \r\n"
            // no UMBs (DOS has them), no UMB to free, no 32-bit calls on a 286;
            // INT 15h 88h now reports no extended memory
            "0000 00B1 0000 0000 00B2 0000 0080 0000 \r\n"
            // 32 handles, then A1h; more than there is: A0h
            "0020 00A1 0000 00A0 \r\n"
            "\r\n");
}

// With 32-bit registers and 128 MB: figures and sizes past 65535 KB.
TEST(Xms, ThirtyTwoBitFunctions) {
  TempDir c;
  c.write("XMS32.COM", dosprog("XMS32.COM"));
  auto run = run_tessera_on(c.path(), {"--memory", "128", "--cpu", "386", "/C", "XMS32"});
  EXPECT_EQ(run.out,
            // 128 MB less the HMA free, in one piece; the highest byte at
            // 1 MB + 128 MB - 1; 08h says 65535 KB
            "0001 FFC0 0001 FFC0 080F FFFF 0000 FFFF FFFF \r\n"
            // 64 MB in handle 1: no locks, 31 handles left (ECX's upper half
            // kept), 10000h KB; 0Eh's DX caps at FFFFh
            "0001 0001 0001 0000 5A5A 001F 0001 0000 FFFF \r\n"
            // grown to 96 MB, 32704 KB left; more than that: A0h; locked: ABh
            "0001 0001 0000 5A5A 001F 0001 8000 0000 7FC0 0000 7FC0 080F FFFF 0000 "
            "0000 00A0 0000 00AB \r\n"
            // shrunk to 0 KB; a bad handle; the rest taken, then none left
            "0001 0001 0000 5A5A 001F 0000 0000 0000 00A2 0001 "
            "0000 0000 0000 0000 080F FFFF 00A0 0000 00A0 \r\n"
            "\r\n");
  // The 8086 has no 32-bit registers either (XMS.COM shows the 286).
  c.write("XMS.COM", dosprog("XMS.COM"));
  auto old = run_tessera_on(c.path(), {"--memory", "128", "--cpu", "8086", "/C", "XMS"});
  EXPECT_NE(old.out.find("0000 00B2 0000 0080 0000 \r\n"), std::string::npos) << old.out;
}

// Code in the HMA runs, and with A20 off its address runs what lies below.
TEST(Xms, CodeInTheHmaAndWhereItWraps) {
  TempDir c;
  c.write("HMA.COM", dosprog("HMA.COM"));
  for (const char* cpu : {"286", "386"})
    EXPECT_EQ(run_tessera_on(c.path(), {"--cpu", cpu, "/C", "HMA"}).out,
              "0001 0001 1234 0001 5678 0001 1234 0001 \r\n\r\n")
        << cpu;
}

// A DPMI client calls the control function through the host (0301h), with
// the 32-bit registers of the call structure, and reaches a locked block
// at its address.
TEST(Xms, FromProtectedModeThroughTheDpmiHost) {
  TempDir c;
  c.write("XMSDPMI.COM", dosprog("XMSDPMI.COM"));
  for (const char* cpu : {"386", "486"})
    EXPECT_EQ(run_tessera_on(c.path(), {"--memory", "128", "--cpu", cpu, "/C", "XMSDPMI"}).out,
              // 88h: 131,008 KB free in one piece, the highest byte 080FFFFFh
              "0001 FFC0 0001 FFC0 080F FFFF 0000 \r\n"
              // 70,000 KB (11170h) allocated as handle 1
              "0001 0001 0001 1170 \r\n"
              // locked, written, unlocked, moved down: what was written
              "0001 0001 0001 4B4F 1234 \r\n"
              // freed; then a bad handle
              "0001 0000 00A2 \r\n\r\n")
        << cpu;
}

TEST(Xms, OffLeavesNoDriver) {
  TempDir c;
  c.write("XMS.COM", dosprog("XMS.COM"));
  EXPECT_EQ(run_tessera_on(c.path(), {"--xms", "off", "/C", "XMS"}).out, "0000 \r\n\r\n");
}

}  // namespace
