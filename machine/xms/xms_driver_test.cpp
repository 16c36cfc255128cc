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

TEST(Xms, OffLeavesNoDriver) {
  TempDir c;
  c.write("XMS.COM", dosprog("XMS.COM"));
  EXPECT_EQ(run_tessera_on(c.path(), {"--xms", "off", "/C", "XMS"}).out, "0000 \r\n\r\n");
}

}  // namespace
