// The expanded-memory manager as programs find and call it, through the
// binary: EMS.COM makes the calls and shows what came back, a line per step.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::dosprog;
using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

TEST(Ems, DetectionMappingMovesAndTheirErrors) {
  TempDir c;
  c.write("EMS.COM", dosprog("EMS.COM"));
  c.write("EMSKID.COM", dosprog("EMSKID.COM"));
  std::string out = run_tessera_on(c.path(), {"/C", "EMS"}).out;
  std::replace(out.begin(), out.end(), '\0', '.');  // an unmapped frame page reads 0
  EXPECT_EQ(out,
            // the name behind INT 67h; EMMXXXX0 opens as a device that is ready
            "0001 0080 00FF \r\n"
            // status, the frame at E000h, 4092 of 4092 pages free, version 4.0
            "0000 E000 0FFC 0FFC 0040 \r\n"
            // 0 pages, more than exist; 4 pages: handles 0 and 1 open, 4 pages
            "0089 0087 0000 0002 0004 \r\n"
            // the four frame pages mapped; page 0 in two frame pages is one
            // memory; page 1 back; bad physical page, logical page, handle
            "0000 0000 0000 0000 A Z B 008B 008A 0083 \r\n"
            // map saved, not twice; after a child that mapped its own (freed as
            // it ended, so the frame page shows no page) it comes back, once;
            // the child's pages are free again
            "0000 008D . 0000 Z D 008E 0004 \r\n"
            // 16 bytes across two pages and back; exchanged; the page got the zero
            "0000 0000 = 0000 = 0 \r\n"
            // over 1 MB, bad type, offset past the page, page past the handle,
            // region past the handle, overlap (moved, 92h; no exchange, 97h),
            // past 1 MB, the frame page that shows the region
            "0096 0098 0095 008A 0093 0092 0097 00A2 0094 \r\n"
            // several pages by number (3, 2) and by segment; a segment that is not mappable
            "0000 D I 0000 Z 008B \r\n"
            // the map into a buffer of 18 bytes and back; a damaged one refused
            "0012 0000 I 0000 D 00A3 \r\n"
            // part of the map (16 bytes for 2 pages) and back; a segment not
            // mappable; 4 raw pages taken; 16 KB raw pages; a save area of 18 bytes;
            // the access key given, a wrong one refused, the OS functions off,
            // the key given back and the functions on again
            "0010 0000 I 0000 D 008B 0004 0000 0400 0012 0000 00A4 0000 00A4 0000 0000 \r\n"
            // a name, found; taken; the empty name; 255 handles; 4 mappable pages
            "0000 0000 0000 00A1 00A1 00FF 0004 E000 EC00 0003 \r\n"
            // every free page, then none; shrunk to 2; an empty handle; released;
            // a released handle; a retired function; a bad sub-function
            "0000 0088 0000 0002 0002 0000 0000 0000 0083 0084 008F \r\n"
            // code in two pages, each mapped in turn at E000:0000 and called
            "1111 2222 1111 2222 1111 2222 \r\n"
            "\r\n");
}

// A program that ends leaves nothing behind in extended or expanded memory,
// but a named EMS handle, kept for the program that looks for its name.
TEST(Ems, WhatAProgramLeftIsFreedButANamedHandle) {
  TempDir c;
  c.write("LEAK.COM", dosprog("LEAK.COM"));
  struct Case {
    std::string run, xms_free, ems_free;
  } cases[] = {
      {"LEAK", "67043328", "67043328"},
      {"LEAK N", "66912256", "66912256"},  // the 8 pages (128 KB) stay
  };
  for (const Case& k : cases) {
    c.write("T.BAT", "@" + k.run + "\r\n@mem\r\n");
    std::string out = run_tessera_on(c.path(), {"/C", "T"}).out;
    EXPECT_TRUE(std::regex_search(out, std::regex("Extended \\(XMS\\) +67108864 +\\d+ +" + k.xms_free + "\r\n")))
        << k.run << "\n" << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("Expanded \\(EMS\\) +67043328 +\\d+ +" + k.ems_free + "\r\n")))
        << k.run << "\n" << out;
  }
}

// The drivers as programs look for them, each on or off.
TEST(MemoryDrivers, FoundTheWaysProgramsLook) {
  const std::string xms =
      // installed: XMS 3.00 with an HMA; SI DI BP CX DS ES kept by 00h and 08h
      "0080 0300 0001 kept kept \r\n"
      // A20 off (07h, 2402h, the wrap), on after a local enable, off after its disable
      "0000 0000 wrap 0001 0001 high 0000 0000 wrap \r\n";
  // EMMXXXX0 behind INT 67h, a character device; status 0, version 4.0; no
  // VCPI (DE00h undefined, 84h) and BX as it was
  const std::string ems = "0001 8000 0000 0040 0084 5A5A \r\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, xms + ems},
      {{"--ems", "off"}, xms + "0000 \r\n"},
      {{"--xms", "off"}, "0000 \r\n" + ems},
  };
  TempDir c;
  c.write("DETECT.COM", dosprog("DETECT.COM"));
  for (Case& k : cases) {
    k.args.insert(k.args.end(), {"/C", "DETECT"});
    EXPECT_EQ(run_tessera_on(c.path(), k.args).out, k.out + "\r\n") << k.args[0];
  }
}

TEST(Ems, OffLeavesNoManager) {
  TempDir c;
  c.write("EMS.COM", dosprog("EMS.COM"));
  // no name behind INT 67h; no EMMXXXX0 to open (file not found)
  EXPECT_EQ(run_tessera_on(c.path(), {"--ems", "off", "/C", "EMS"}).out, "0000 0002 \r\n\r\n");
}

}  // namespace
