// Version, flags, vectors, PSP calls and country data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/kernel_calls.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;

namespace machine {
namespace {

using tessera_testing::Dos;

// AL = 0 asks for the maker's number in BH; with AL = 1 version() answers 0 there instead. 3306h
// packs the version with the major number in the low byte, so 5.0 reads back as 0005h.
TEST(Settings, VersionIsDosFiveOfTheQuillixFamily) {
  Dos d;
  Regs r = d.call(0x3000);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.al(), 5);
  EXPECT_EQ(r.ah(), 0);
  EXPECT_EQ(r.bh(), 0xFD);
  EXPECT_EQ(r.bl(), Kernel::kQuillixMajor);
  EXPECT_EQ(d.call(0x3306).bx, 0x0005);
}

TEST(Settings, FlagsReadBackWhatWasSet) {
  Dos d;
  EXPECT_EQ(d.call(0x3300).dl(), 0);
  d.call(0x3301, 0, 0, 1);
  EXPECT_EQ(d.call(0x3300).dl(), 1);
  EXPECT_EQ(d.call(0x3302, 0, 0, 0).dl(), 1);  // swap returns the old state
  EXPECT_EQ(d.call(0x3300).dl(), 0);
  // Drives count from 1 here, so the 4 set below stands for D.
  EXPECT_EQ(d.call(0x3305).dl(), 3);  // C
  d.k().set_boot_drive(4);
  EXPECT_EQ(d.call(0x3305).dl(), 4);
  // A subfunction that 33h does not have answers FFh in AL.
  EXPECT_EQ(d.call(0x3377).al(), 0xFF);

  EXPECT_EQ(d.call(0x5400).al(), 0);
  d.call(0x2E01);
  EXPECT_EQ(d.call(0x5400).al(), 1);
  d.call(0x2E00);
  EXPECT_EQ(d.call(0x5400).al(), 0);
}

// 25h takes the handler in DS:DX and 35h gives it back in ES:BX. 51h and 62h must both read the
// PSP that 50h stored.
TEST(Settings, VectorsAndCurrentPsp) {
  Dos d;
  d.call(0x2560, 0, 0, 0x1234, 0, 0x5678);
  Regs r = d.call(0x3560);
  EXPECT_EQ(r.es, 0x5678);
  EXPECT_EQ(r.bx, 0x1234);
  d.call(0x5000, 0x4321);
  EXPECT_EQ(d.call(0x5100).bx, 0x4321);
  EXPECT_EQ(d.call(0x6200).bx, 0x4321);
}

// The device chain as a program walks it: from the NUL header inside the
// List of Lists along the next pointers, to the offset FFFFh that ends it.
TEST(Settings, ListOfListsNamesFirstMcbAndHeadsTheDeviceChain) {
  Dos d;
  Regs r = d.call(0x5200);
  Memory& mm = d.mem();
  // The word just below the address in ES:BX holds the segment of the first memory control block.
  EXPECT_EQ(mm.rw(r.es, uint16_t(r.bx - 2)), Arena::kFirstMcb);
  // A device header keeps its name at offset 10, eight bytes padded with blanks.
  auto name = [&](FarPtr h) {
    std::string s(8, ' ');
    mm.read(h.seg, uint16_t(h.off + 10), s.data(), 8);
    return s;
  };
  // Far pointers lie in memory with the offset first and the segment two bytes on.
  auto pointer = [&](uint16_t seg, uint16_t off) { return FarPtr{mm.rw(seg, uint16_t(off + 2)), mm.rw(seg, off)}; };
  std::vector<std::string> chain;
  // The limit of 20 ends the walk if the chain loops; the list expected below has 13 names.
  for (FarPtr h{r.es, uint16_t(r.bx + 0x22)}; h.off != 0xFFFF && chain.size() < 20; h = pointer(h.seg, h.off)) {
    chain.push_back(name(h));
    EXPECT_TRUE(mm.rw(h.seg, uint16_t(h.off + 4)) & 0x8000) << name(h) << " is a character device";
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"NUL     ", "CON     ", "AUX     ", "PRN     ", "CLOCK$  ",
                                             "COM1    ", "COM2    ", "COM3    ", "COM4    ", "LPT1    ",
                                             "LPT2    ", "LPT3    ", "EMMXXXX0"}));
  EXPECT_EQ(name(pointer(r.es, uint16_t(r.bx + 0x08))), "CLOCK$  ");
  EXPECT_EQ(name(pointer(r.es, uint16_t(r.bx + 0x0C))), "CON     ");
}

// Reads the table that a 65h call points at.
std::string table(Dos& d, uint8_t al, uint16_t* size) {
  const uint16_t buf = 0x3000;
  // FFFFh in BX and DX asks for the current code page and country. CX = 5 is just enough for the
  // answer: one byte of table number, then a far pointer.
  Regs r = d.call(uint16_t(0x6500 | al), 0xFFFF, 5, 0xFFFF, buf);
  EXPECT_FALSE(r.carry()) << int(al);
  EXPECT_EQ(d.mem().rb(buf, 0), al);
  uint16_t off = d.mem().rw(buf, 1), seg = d.mem().rw(buf, 3);
  *size = d.mem().rw(seg, off);
  std::string t;
  // The length word at the start does not count itself, so the data begin at offset 2.
  for (uint16_t i = 0; i < *size; ++i) t.push_back(char(d.mem().rb(seg, uint16_t(off + 2 + i))));
  return t;
}

TEST(Country, UpperCaseTablesOfCodePage437) {
  Dos d;
  for (uint8_t al : {0x02, 0x04}) {
    uint16_t size = 0;
    std::string t = table(d, al, &size);
    ASSERT_EQ(size, 128);
    struct { uint8_t c, up; } pairs[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x87, 0x80},
                                         {0x94, 0x99}, {0xA4, 0xA5}, {0x85, 'A'}, {0xE1, 0xE1}};
    // The tables cover only 80h to FFh, hence the index less 80h. 85h, an a with a grave accent,
    // has no capital in code page 437 and becomes a plain A; E1h maps to itself.
    for (auto p : pairs) EXPECT_EQ(uint8_t(t[p.c - 0x80]), p.up) << std::hex << int(p.c);
  }
  uint16_t size = 0;
  std::string term = table(d, 0x05, &size);
  EXPECT_THAT(term, HasSubstr(".\"/\\[]:|<>+=;,"));
  std::string collate = table(d, 0x06, &size);
  ASSERT_EQ(size, 256);
  // Unlike the upper-case tables, this one is indexed by the character itself; letters that differ
  // only in case or accent share a weight.
  EXPECT_EQ(collate['a'], 'A');
  EXPECT_EQ(collate[0x82], 'E');
}

TEST(Country, ExtendedInfoAndCountryCall) {
  Dos d;
  const uint16_t buf = 0x3000;
  // A marker just past the ten bytes offered below; it must survive the call.
  d.mem().wb(buf, 10, 0xEE);
  Regs r = d.call(0x6501, 0xFFFF, 10, 0xFFFF, buf);  // a short buffer gets what fits
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(d.mem().rw(buf, 3), 1);
  EXPECT_EQ(d.mem().rw(buf, 5), 437);
  EXPECT_EQ(d.mem().rb(buf, 10), 0xEE);
  r = d.call(0x6501, 0xFFFF, 100, 0xFFFF, buf);
  EXPECT_EQ(r.cx, 41);
  EXPECT_EQ(d.mem().rb(buf, 7 + 2), '$');

  // Error 2 is for a code page or country without data, 1 for a buffer under five bytes or a
  // subfunction not served. The sizes in the other rows are large enough, so size cannot be what
  // fails them.
  struct { uint16_t ax, bx, cx, dx, err; } bad[] = {
      {0x6501, 850, 41, 0xFFFF, 2}, {0x6501, 0xFFFF, 41, 49, 2},
      {0x6502, 0xFFFF, 4, 0xFFFF, 1}, {0x6503, 0xFFFF, 5, 0xFFFF, 1},
  };
  for (auto b : bad) {
    r = d.call(b.ax, b.bx, b.cx, b.dx, buf);
    EXPECT_TRUE(r.carry()) << std::hex << b.ax;
    EXPECT_EQ(r.ax, b.err) << std::hex << b.ax;
  }

  // The block goes to DS:DX, here offset 100h, so the currency sign at +2 is read at 102h and the
  // time separator at +0Dh at 10Dh.
  r = d.call(0x3800, 0, 0, 0x100, 0, buf);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(d.mem().rb(buf, 0x102), '$');
  EXPECT_EQ(d.mem().rb(buf, 0x10D), ':');
  // AL = 31h is country 49, the one that 6501h refused above.
  EXPECT_EQ(d.call(0x3831, 0, 0, 0x100, 0, buf).ax, 2);
  EXPECT_EQ(d.call(0x6601).bx, 437);
}

}  // namespace
}  // namespace machine
