/*
 * Exercises the drive and directory calls by loading registers and running them through dos(),
 * then checks both the registers and the host directory behind the drive. The two helpers return
 * either the text DOS wrote or "<error n>", so one comparison covers success and failure alike.
 * Several tests mount D: over or inside the tree of C:, to show that drives may overlap and still
 * keep their own current directories.
 */
#include "testing/fs_fixture.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;

class Drives : public FsFixture {
 protected:
  // Drive 0 is the current one, 1 is A:, as 47h counts them.
  std::string cwd(uint8_t drive = 0) {
    Regs r;
    r.ax = 0x4700;
    r.dx = drive;
    r.si = kBuf;
    r = dos(r);
    return r.carry() ? "<error " + std::to_string(r.ax) + ">" : mem().asciiz(kData, kBuf, 64);
  }
  // SI stays 0 and so points at the name, which is written at offset 0; the answer goes to kBuf.
  std::string truename(const std::string& name) {
    mem().write_asciiz(kData, 0, name);
    Regs r;
    r.ax = 0x6000;
    r.es = kData;
    r.di = kBuf;
    r = dos(r);
    return r.carry() ? "<error " + std::to_string(r.ax) + ">" : mem().asciiz(kData, kBuf, 128);
  }
};

TEST_F(Drives, SelectAndCurrentDrive) {
  mount('D', base_);
  auto current = [&] { return dos(Regs{.ax = 0x1900}).al(); };
  // 19h and 0Eh count drives from 0, so 2 is C: and 3 is D:; 4408h below counts from 1.
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(dos(Regs{.ax = 0x0E00, .dx = 3}).al(), 26);
  EXPECT_EQ(current(), 3);
  dos(Regs{.ax = 0x0E00, .dx = 16});  // Q: is not there: nothing changes
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(err(dos(Regs{.ax = 0x4408, .bx = 3})), 0);   // C:
  EXPECT_EQ(err(dos(Regs{.ax = 0x4408, .bx = 17})), 15); // Q:
}

TEST_F(Drives, CurrentDirectoryPerDrive) {
  mkdir_host("DOS/BIN");
  put("DOS/BIN/TOOL.COM", "t");
  mount('D', base_);
  EXPECT_EQ(cwd(), "");
  EXPECT_EQ(err(named(0x3B00, "dos\\bin")), 0);
  EXPECT_EQ(cwd(), "DOS\\BIN");
  // C: by its number gives the same answer as the current drive by 0.
  EXPECT_EQ(cwd(3), "DOS\\BIN");
  EXPECT_EQ(read(open("TOOL.COM"), 10), "t");
  EXPECT_EQ(err(named(0x3B00, "..")), 0);
  EXPECT_EQ(cwd(), "DOS");
  // Another drive's directory changes without changing the current drive.
  EXPECT_EQ(err(named(0x3B00, "D:\\C")), 0);
  EXPECT_EQ(cwd(4), "C");
  EXPECT_EQ(cwd(), "DOS");
  EXPECT_EQ(dos(Regs{.ax = 0x1900}).al(), 2);
  // D:\C is C:'s own directory: the canonical name goes through C:.
  EXPECT_EQ(truename("D:X"), "C:\\X");
  // The root of D: lies above that of C:, so no deeper drive holds it and it keeps its own letter.
  EXPECT_EQ(truename("D:\\"), "D:\\");
  EXPECT_EQ(cwd(17), "<error 15>");
  // In turn: a file, a missing name, a drive letter in mid-path, a device and a wildcard. None may
  // become the current directory.
  for (const char* bad : {"TOOL.COM", "NOWHERE", "Q:\\", "NUL", "*"})
    EXPECT_NE(err(named(0x3B00, std::string("\\DOS\\BIN\\") + bad)), 0) << bad;
  EXPECT_EQ(cwd(), "DOS");
}

// The same relative name, given again, follows each change of the current
// directory and drive.
TEST_F(Drives, RelativeNameFollowsDirectoryAndDrive) {
  put("A/F.TXT", "a");
  put("B/F.TXT", "b");
  // D:'s root is the directory A of C:, so F.TXT holds "a" from either side.
  mount('D', host("A"));
  auto read_f = [&] {
    Regs r = named(0x3D00, "F.TXT");
    if (r.carry()) return std::string("-");
    std::string s = read(r.ax, 9);
    close(r.ax);
    return s;
  };
  // The root of C: has no F.TXT yet, so the name must fail before any directory is changed.
  EXPECT_EQ(read_f(), "-");
  named(0x3B00, "A");
  EXPECT_EQ(read_f(), "a");
  named(0x3B00, "\\B");
  EXPECT_EQ(read_f(), "b");
  dos(Regs{.ax = 0x0E00, .dx = 3});
  EXPECT_EQ(read_f(), "a");
  dos(Regs{.ax = 0x0E00, .dx = 2});
  // Back on C:, the directory \B is still current there.
  EXPECT_EQ(read_f(), "b");
}

TEST_F(Drives, MakeAndRemoveDirectories) {
  EXPECT_EQ(err(named(0x3900, "NEW")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(host("NEW")));
  EXPECT_EQ(err(named(0x3900, "NEW")), 5);
  // 3 for a missing parent, against 5 for a name already taken and for the root.
  EXPECT_EQ(err(named(0x3900, "NO\\NEW")), 3);
  EXPECT_EQ(err(named(0x3900, "\\")), 5);
  put("NEW/F");
  EXPECT_EQ(err(named(0x3A00, "NEW")), 5);  // not empty
  std::filesystem::remove(host("NEW/F"));
  named(0x3B00, "NEW");
  // NEW is empty by now, so only its being current can stop the removal.
  EXPECT_EQ(err(named(0x3A00, "\\NEW")), 16);  // the current directory
  EXPECT_EQ(err(named(0x3A00, "\\")), 16);
  named(0x3B00, "\\");
  EXPECT_EQ(err(named(0x3A00, "NEW")), 0);
  // The second removal must find the name gone, which also shows that the cached listing has
  // dropped it.
  EXPECT_EQ(err(named(0x3A00, "NEW")), 3);
}

TEST_F(Drives, CanonicalNames) {
  mkdir_host("X");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"c:/x//y/../z.txt", "C:\\X\\Z.TXT"},
      {"\\..\\..\\a", "C:\\A"},
      {".", "C:\\"},
      {"longfilename.text", "C:\\LONGFILE.TEX"},
      {"*.txt", "C:\\????????.TXT"},
      {"x\\a?c", "C:\\X\\A?C"},
      {"NUL", "C:/NUL"},
      {"c:\\x\\con.txt", "C:/CON"},
      {"lpt1", "C:/LPT1"},
      {"x\\prn:", "C:/PRN"},
      {"x:", "<error 15>"},
      {"abc:", "<error 3>"},
      {"Q:\\X", "<error 15>"},
      {"a|b", "<error 3>"},
      {"nul\\x", "<error 3>"},
      {"...", "<error 3>"},
      {"", "<error 3>"},
  };
  // The directory y is never made, so ".." is resolved in the text and not on the host. Overlong
  // parts are cut to 8 and 3, a star becomes question marks, and a device name wins over directory
  // and extension and is shown with a slash.
  for (const auto& c : cases) EXPECT_EQ(truename(c.in), c.out) << c.in;
}

TEST_F(Drives, SandboxHoldsEveryDosName) {
  std::string outside = base_ + "/outside";
  std::filesystem::create_directory(outside);
  std::ofstream(outside + "/SECRET.TXT") << "secret";
  symlink(outside.c_str(), host("OUT").c_str());
  symlink((outside + "/SECRET.TXT").c_str(), host("LEAK.TXT").c_str());
  mkdir_host("IN");
  put("IN/OK.TXT", "ok");
  // This link stays inside the drive, so it must work where the other two are refused.
  symlink(host("IN").c_str(), host("LINKIN").c_str());
  struct Case {
    const char* name;
    uint16_t error;
  } cases[] = {
      {"OUT\\SECRET.TXT", 3},  {"LEAK.TXT", 2},           {"..\\outside\\SECRET.TXT", 3},
      {"\\..\\..\\SECRET.TXT", 2}, {"C:/tmp/SECRET.TXT", 3}, {"LINKIN\\OK.TXT", 0},
  };
  // A link out of the drive gives 3 as a directory on the way and 2 as the file itself, just as if
  // it were absent.
  for (const auto& c : cases) EXPECT_EQ(err(named(0x3D00, c.name)), c.error) << c.name;
  EXPECT_EQ(err(named(0x3B00, "OUT")), 3);
  EXPECT_EQ(err(named(0x3C00, "LEAK.TXT")), 5);  // no writing through the link
  EXPECT_EQ(err(named(0x3900, "OUT")), 5);
  EXPECT_EQ(err(named(0x4100, "LEAK.TXT")), 2);
  // Neither the create nor the delete may have reached the file through the link.
  EXPECT_EQ(slurp("../outside/SECRET.TXT"), "secret");
  // .. at the root stays at the root.
  EXPECT_EQ(err(named(0x3B00, "..\\..\\..")), 0);
  EXPECT_EQ(cwd(), "");
}

TEST_F(Drives, NamesRunningPastTheEndOfMemory) {
  // No NUL before the end of the segment at FFFF:FFF0 or of memory.
  for (uint16_t off = 0xFFF0; off != 0; ++off) mem().wb(0xFFFF, off, 'A');
  // Each of these takes its name from DS:DX, and each must answer 3 rather than read on for a NUL.
  for (uint16_t ah : {0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x41, 0x43, 0x4E, 0x5B}) {
    Regs r;
    r.ax = uint16_t(ah << 8);
    r.ds = 0xFFFF;
    r.dx = 0xFFF0;
    EXPECT_EQ(err(dos(r)), 3) << std::hex << ah;
  }
}

TEST_F(Drives, FreeSpaceAndSerial) {
  MountOptions o;
  o.host_dir = root_;
  o.free_bytes = 1000000;
  o.serial = 0x1234ABCD;
  o.label = "work";
  ASSERT_TRUE(fs().mount('C', o, nullptr));
  Regs r = dos(Regs{.ax = 0x3600, .dx = 3});
  // 1,000,000 is no multiple of 512, so the odd sector size is used: 1 sector of 16 bytes a
  // cluster and 62,500 free clusters.
  EXPECT_EQ(uint64_t(r.ax) * r.bx * r.cx, 1000000u);
  EXPECT_GE(r.dx, r.bx);
  EXPECT_EQ(dos(Regs{.ax = 0x3600, .dx = 17}).ax, 0xFFFF);
  r = dos(Regs{.ax = 0x6900, .bx = 0, .dx = kBuf});
  EXPECT_EQ(err(r), 0);
  EXPECT_EQ(mem().rw(kData, kBuf + 2), 0xABCD);
  EXPECT_EQ(mem().rw(kData, kBuf + 4), 0x1234);
  // 11 bytes of label, upper-cased and padded, run straight into the 8 of the file system's name.
  EXPECT_EQ(mem().asciiz(kData, kBuf + 6, 19), "WORK       FAT16   ");
  EXPECT_EQ(err(dos(Regs{.ax = 0x6900, .bx = 17, .dx = kBuf})), 15);
}

// 36h stays inside what a FAT16 drive of DOS 5 can be: at most 64 sectors a
// cluster and 65,525 clusters, so that size and free space are below 2 GiB.
TEST_F(Drives, FreeSpaceStaysInsideTheBoundsOfDos) {
  // The first two are above the limit and show as 65,525 clusters of 32 KiB. 32,768,000 divides
  // evenly by each cluster size from 512 bytes (64,000 clusters) to 32 KiB (1,000), so it stays
  // exact whatever the host disk's size.
  struct Case {
    uint64_t free, shown;  // bytes free, and as 36h shows them
  } cases[] = {
      {76000000000ull, 65525ull * 64 * 512},
      {2147483648ull, 65525ull * 64 * 512},
      {1000000, 1000000},
      {32768000, 32768000},
  };
  // Each case mounts the next letter, from C: to F:.
  uint8_t drive = 3;
  for (const Case& c : cases) {
    MountOptions o;
    o.host_dir = root_;
    o.free_bytes = c.free;
    ASSERT_TRUE(fs().mount(char('A' + drive - 1), o, nullptr));
    Regs r = dos(Regs{.ax = 0x3600, .dx = drive});
    EXPECT_EQ(uint64_t(r.ax) * r.bx * r.cx, c.shown) << c.free;
    EXPECT_LE(r.ax, 64) << c.free;
    EXPECT_LE(r.dx, 65525) << c.free;
    EXPECT_GE(r.dx, r.bx) << c.free;
    EXPECT_LT(uint64_t(r.ax) * r.cx * r.dx, 1ull << 31) << c.free;
    // 1Ch has to report the same cluster size and count as 36h. The drive number moves on only
    // after this call.
    Regs a = dos(Regs{.ax = 0x1C00, .dx = drive++});
    EXPECT_EQ(a.al(), r.ax) << c.free;
    EXPECT_EQ(a.dx, r.dx) << c.free;
  }
}

}  // namespace
}  // namespace machine
