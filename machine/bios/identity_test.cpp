// What a program learns about the machine and its adapter, asked through
// the binary: BIOSID makes the BIOS calls and shows what came back.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::dosprog;

TEST(BiosIdentity, AnAtWithAVgaAsProgramsAskForThem) {
  tessera_testing::TempDir c;
  c.write("BIOSID.COM", dosprog("BIOSID.COM"));
  auto run = tessera_testing::run_tessera_on(c.path(), {"/C", "BIOSID"});
  EXPECT_EQ(run.out,
            "model FC date 01/15/92 \r\n"
            "disks 01 \r\n"
            "int11 0023 int12 0280 \r\n"
            // carry clear, AH 0; table of 8 bytes: model FCh, submodel 1,
            // revision 0, features 70h (second PIC, clock, key intercept)
            "c0 N00 0008 01FC 7000 \r\n"
            "1a00 1A1A 0008 \r\n"       // VGA, colour display
            "1a01 1A1A 0708 \r\n"       // what was set reads back
            "1210 0003 0009 \r\n"       // colour, 256 KiB, switches 9
            "30-36 12 12 12 12 12 12 12 03 \r\n"  // each answered; AL 3 is not
            "0089 19 81 \r\n"           // 400 lines, no palette loading; then 200 lines
            "\r\n");
}

}  // namespace
