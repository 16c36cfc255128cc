// The A20 line as programs switch it (port 92h, the keyboard controller's
// output port, INT 15h 24xxh) and see it (the wrap at 1 MiB), with what the
// BIOS reports about the memory above 1 MiB, through the binary.
#include <string>

#include <gtest/gtest.h>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

TEST(A20, EveryGateMovesTheWrapAndTheBiosReportsTheMemory) {
  struct Case {
    std::string memory;
    std::string sizes;  // 88h; E801h AX BX CX DX
  } cases[] = {
      {"64", "FFFF 3C00 0310 3C00 0310"},
      {"16", "4000 3C00 0010 3C00 0010"},
      {"1", "0400 0400 0000 0400 0000"},
  };
  for (const Case& c : cases) {
    tessera_testing::TempDir dir;
    dir.write("A20.COM", tessera_testing::dosprog("A20.COM"));
    auto run = tessera_testing::run_tessera_on(dir.path(), {"--memory", c.memory, "/C", "A20"});
    EXPECT_EQ(run.out,
              "wrap\r\n"            // off at start
              "0000 high\r\n"       // port 92h reads 0; bit 1 on
              "0002 wrap\r\n"       // reads back 2; off again
              "high\r\n"            // the 8042's output port DFh
              "00DF wrap\r\n"       // D0h reads it back; DDh
              "high\r\n"            // INT 15h 2401h
              "0001 wrap\r\n"       // 2402h says on; 2400h
              "0003\r\n"            // 2403h: both gates
              + c.sizes + " \r\n\r\n")
        << c.memory;
  }
}

}  // namespace
