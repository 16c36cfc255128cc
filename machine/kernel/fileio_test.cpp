/*
 * DOS file calls are issued here through the machine, and their answers are checked against what
 * the host directory then holds. Names are written into guest memory and requests go in as a
 * register block, with short helpers wrapping the common calls; a set carry means failure, and err
 * gives the DOS error number or 0. Host-side helpers prepare files before a call and read them
 * back after it. The table-driven tests run their cases in order against one shared directory, so
 * a case must leave behind what later ones rely on.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "machine/bios/pc.h"
#include "testing/fs_fixture.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;

using FileIo = FsFixture;

TEST_F(FileIo, CreateWriteSeekReadClose) {
  uint16_t h = create("C:\\NEW.TXT");
  EXPECT_EQ(write(h, "hello, world"), 12);
  // "hello, " is seven characters long, so offset 7 from the start (origin 0) lands on the "w".
  EXPECT_EQ(seek(h, 0, 7), 7u);
  EXPECT_EQ(read(h, 100), "world");
  // The cast wraps -5 to FFFFFFFBh, which the call has to take as signed: 12 - 5 = 7.
  EXPECT_EQ(seek(h, 2, uint32_t(-5)), 7u);  // from the end, backwards
  // Origin 1 with offset 0 moves nothing and so reports the current position.
  EXPECT_EQ(seek(h, 1, 0), 7u);
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(slurp("NEW.TXT"), "hello, world");
  EXPECT_EQ(close(h), 6);  // closed handles are gone
}

TEST_F(FileIo, HostNamesMatchWithoutRegardToCase) {
  put("readme.txt", "host text");
  EXPECT_EQ(read(open("README.TXT"), 100), "host text");
  EXPECT_EQ(read(open("c:ReadMe.Txt"), 100), "host text");
  // Creating over it keeps the host's spelling.
  close(create("README.TXT"));
  EXPECT_TRUE(exists("readme.txt"));
  EXPECT_FALSE(exists("README.TXT"));
  EXPECT_EQ(slurp("readme.txt"), "");
}

TEST_F(FileIo, WriteOfZeroBytesTruncatesAtThePosition) {
  put("F.DAT", "0123456789");
  uint16_t h = open("F.DAT", 2);
  seek(h, 0, 4);
  // In DOS a write of no bytes sets the file's length to the position, here 4, so "456789" is cut
  // off.
  write(h, "");
  close(h);
  EXPECT_EQ(slurp("F.DAT"), "0123");
}

TEST_F(FileIo, DuplicatedHandlesShareOnePosition) {
  put("F.DAT", "abcdef");
  uint16_t h = open("F.DAT");
  Regs r;
  r.ax = 0x4500;
  r.bx = h;
  // Function 45h returns the new handle in AX; both handles now refer to one open file, which is
  // why the reads below continue each other.
  uint16_t d = dos(r).ax;
  EXPECT_EQ(read(h, 2), "ab");
  EXPECT_EQ(read(d, 2), "cd");
  close(h);
  EXPECT_EQ(read(d, 2), "ef");  // the copy survives the original
  // Force duplicate onto handle 1, then restore it from a saved copy.
  r.ax = 0x4500;
  // Handle 1 is the console, so a copy is kept in order to put it back after the forced duplicate
  // has replaced it.
  r.bx = 1;
  uint16_t saved = dos(r).ax;
  r.ax = 0x4600;
  r.bx = d;
  r.cx = 1;
  EXPECT_EQ(err(dos(r)), 0);
  EXPECT_EQ(read(1, 1), "");  // at end of F.DAT now
  r.ax = 0x4600;
  r.bx = saved;
  r.cx = 1;
  EXPECT_EQ(err(dos(r)), 0);
  r.ax = 0x4400;
  r.bx = 1;
  // Bit 7 of the device word is set for a character device and clear for a file, which tells the
  // restored console from F.DAT.
  EXPECT_EQ(dos(r).dx & 0x80, 0x80);  // the console again
}

TEST_F(FileIo, ErrorsTable) {
  put("FILE.TXT", "x");
  put("RO.TXT", "x");
  chmod(host("RO.TXT").c_str(), 0444);
  mkdir_host("DIR");
  mkfifo(host("PIPE").c_str(), 0666);  // would block a host open
  // The low byte of ax matters as well: for 3Dh it is the access mode, so 3D01h asks to write to
  // the read-only file (5) and 3D03h is no valid mode (12).
  struct Case {
    uint16_t ax;
    const char* name;
    uint16_t error;
  } cases[] = {
      {0x3D00, "PIPE", 5},            {0x3C00, "PIPE", 5},
      {0x3D00, "MISSING.TXT", 2},     {0x3D00, "NODIR\\FILE.TXT", 3},
      {0x3D00, "Q:\\FILE.TXT", 15},   {0x3D00, "*.TXT", 3},
      {0x3D00, "FI?E.TXT", 3},        {0x3D00, "A.B.C", 3},
      {0x3D00, "", 3},                {0x3D03, "FILE.TXT", 12},
      {0x3D00, "DIR", 5},             {0x3D01, "RO.TXT", 5},
      {0x3D00, "FILE.TXT\\X", 3},     {0x3D00, "NUL\\X", 3},
      {0x3D00, "C:\\CON\\FILE.TXT", 3}, {0x5B00, "FILE.TXT", 80},
      {0x3C00, "DIR", 5},             {0x3C00, "RO.TXT", 5},
      {0x3C00, "BAD|NAME", 3},        {0x4100, "MISSING", 2},
      {0x4100, "DIR", 5},             {0x4100, "RO.TXT", 5},
      {0x4100, "NUL", 5},             {0x4300, "MISSING", 2},
      {0x4301, "FILE.TXT", 5} /* CX=08h below */,
  };
  for (const auto& c : cases) {
    uint16_t cx = c.ax == 0x4301 ? 0x08 : 0;
    EXPECT_EQ(err(named(c.ax, c.name, cx)), c.error) << std::hex << c.ax << " " << c.name;
  }
  // Creating over RO.TXT has to be refused before anything is truncated, so the old content must
  // still be there.
  EXPECT_EQ(slurp("RO.TXT"), "x");
}

TEST_F(FileIo, BadHandlesAreRefused) {
  for (uint16_t ah : {0x3E, 0x3F, 0x40, 0x42, 0x45, 0x57}) {
    // Handles 7 and 19 lie inside the 20-entry table but are not open; 20 is the first one past
    // its end, and 255 and FFFFh are far outside.
    for (uint16_t h : {7, 19, 20, 255, 0xFFFF}) {
      Regs r;
      r.ax = uint16_t(ah << 8);
      r.bx = h;
      r.cx = 1;
      EXPECT_EQ(err(dos(r)), 6) << std::hex << ah << " handle " << h;
    }
  }
  Regs r;
  r.ax = 0x4400;
  r.bx = 30;
  EXPECT_EQ(err(dos(r)), 6);
}

TEST_F(FileIo, HandleTableRunsOut) {
  put("F.TXT");
  int opened = 0;
  while (!named(0x3D00, "F.TXT").carry()) ++opened;
  EXPECT_EQ(opened, 15);  // 20 handles, 5 standard ones
  // The handles opened by the loop are deliberately still open, so the table stays full for this
  // check and the create below.
  EXPECT_EQ(err(named(0x3D00, "F.TXT")), 4);
  // A create that finds no handle leaves no file behind.
  EXPECT_EQ(err(named(0x3C00, "NEW.TXT")), 4);
  EXPECT_FALSE(exists("NEW.TXT"));
}

TEST_F(FileIo, ExtendedOpenActions) {
  put("OLD.TXT", "old");
  // The low digit of the action covers an existing file (0 fail, 1 open, 2 truncate) and 10h
  // creates a missing one. On success CX tells 1 opened, 2 created or 3 truncated. Order counts:
  // NEW.TXT must be found missing before the 10h case creates it, and OLD.TXT is truncated last.
  struct Case {
    const char* name;
    uint16_t action;  // DX
    uint16_t error, cx;
  } cases[] = {
      {"OLD.TXT", 0x01, 0, 1}, {"OLD.TXT", 0x00, 80, 0}, {"NEW.TXT", 0x01, 2, 0},
      {"NEW.TXT", 0x10, 0, 2}, {"OLD.TXT", 0x12, 0, 3},
  };
  for (const auto& c : cases) {
    mem().write_asciiz(kData, 0, c.name);
    Regs r;
    r.ax = 0x6C00;
    r.bx = 2;
    r.dx = c.action;
    r.si = 0;
    r = dos(r);
    EXPECT_EQ(err(r), c.error) << c.name << " " << c.action;
    if (!r.carry()) {
      EXPECT_EQ(r.cx, c.cx) << c.name;
      close(r.ax);
    }
  }
  EXPECT_EQ(slurp("OLD.TXT"), "");
  EXPECT_TRUE(exists("NEW.TXT"));
}

// A file the host makes after the listing was read, with the directory's time
// stamp left as DOS saw it: creating it anew is refused as for any existing
// file, and open-or-create opens it.
TEST_F(FileIo, CreateMeetsAFileTheListingMissed) {
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, root_.c_str(), old, 0);
  EXPECT_EQ(err(named(0x4300, "LOG.TXT")), 2);  // the listing is read and kept
  put("LOG.TXT", "first");
  // Adding LOG.TXT changed the directory's modification time, which would give the new file away;
  // setting it back keeps the earlier listing looking current.
  utimensat(AT_FDCWD, root_.c_str(), old, 0);
  EXPECT_EQ(err(named(0x5B00, "LOG.TXT")), 80);
  mem().write_asciiz(kData, 0, "LOG.TXT");
  // Action 11h opens an existing file or creates a missing one, so a stale listing could wrongly
  // lead to a create; CX and the kept content prove it did not.
  Regs r = dos(Regs{.ax = 0x6C00, .bx = 2, .dx = 0x11});
  EXPECT_EQ(err(r), 0);
  EXPECT_EQ(r.cx, 1);  // opened
  close(r.ax);
  EXPECT_EQ(slurp("LOG.TXT"), "first");
}

TEST_F(FileIo, RenameAndDelete) {
  put("A.TXT", "a");
  mkdir_host("SUB");
  // A rename takes two names, so the new one goes to its own offset, passed in ES:DI, while the
  // old one stays at offset 0.
  mem().write_asciiz(kData, kName2, "SUB\\B.TXT");
  mem().write_asciiz(kData, 0, "a.txt");
  Regs r;
  r.ax = 0x5600;
  r.es = kData;
  r.di = kName2;
  EXPECT_EQ(err(dos(r)), 0);
  EXPECT_EQ(slurp("SUB/B.TXT"), "a");
  EXPECT_EQ(err(named(0x4100, "SUB\\B.TXT")), 0);
  EXPECT_FALSE(exists("SUB/B.TXT"));
}

TEST_F(FileIo, RenameRefusals) {
  put("A.TXT");
  put("B.TXT");
  mkdir_host("D/E");
  // A second drive lets the table try a rename across drives, which DOS refuses with 17 (not the
  // same device).
  mount('D', base_);
  struct Case {
    const char* from;
    const char* to;
    uint16_t error;
  } cases[] = {
      {"A.TXT", "B.TXT", 5},       {"A.TXT", "D:\\A.TXT", 17}, {"MISSING", "X", 2},
      {"A.TXT", "NODIR\\X", 3},    {"D", "D\\E\\F", 5},        {"*.TXT", "X", 3},
      {"A.TXT", "NUL", 5},
  };
  for (const auto& c : cases) {
    mem().write_asciiz(kData, 0, c.from);
    mem().write_asciiz(kData, kName2, c.to);
    Regs r;
    r.ax = 0x5600;
    r.es = kData;
    r.di = kName2;
    EXPECT_EQ(err(dos(r)), c.error) << c.from << " -> " << c.to;
  }
  EXPECT_TRUE(exists("A.TXT"));
  EXPECT_TRUE(exists("B.TXT"));
}

TEST_F(FileIo, TimeStampsFollowTheDosClockAtClose) {
  // A fixed time zone keeps the conversion between DOS local time and host time the same on every
  // machine that runs the test.
  setenv("TZ", "UTC", 1);
  tzset();
  uint16_t h = create("T.TXT");
  write(h, "x");
  close(h);
  struct stat st;
  stat(host("T.TXT").c_str(), &st);
  ClockTime now = m_->kernel().now();
  // DOS packs the time as hour, minute and halved seconds, and the date as years since 1980, month
  // and day. For 04:05:00 the time word is 4 << 11 | 5 << 5 = 8352.
  uint16_t t = uint16_t(now.hour << 11 | now.minute << 5 | now.second / 2);
  uint16_t d = uint16_t((now.year - 1980) << 9 | now.month << 5 | now.day);
  EXPECT_EQ(st.st_mtime, host_time(t, d));
  // A directory made through DOS carries the DOS clock's time too, not the host's.
  ClockTime fixed;
  fixed.year = 2001, fixed.month = 2, fixed.day = 3, fixed.hour = 4, fixed.minute = 5;
  ASSERT_TRUE(m_->pc().start_clock_at(fixed));
  ASSERT_EQ(err(named(0x3900, "NEWDIR")), 0);
  stat(host("NEWDIR").c_str(), &st);
  EXPECT_EQ(st.st_mtime, host_time(4 << 11 | 5 << 5, (2001 - 1980) << 9 | 2 << 5 | 3));
  // 57h reads it back; 5701h sets a stamp that the close keeps.
  h = open("T.TXT", 2);
  Regs r;
  r.ax = 0x5700;
  r.bx = h;
  r = dos(r);
  // The clock was moved to 2001 above, so getting the earlier t and d back shows that the stamp
  // comes from the file and not from the clock.
  EXPECT_EQ(r.cx, t);
  EXPECT_EQ(r.dx, d);
  // The write alone would make the close stamp the file with the clock's time; the stamp set next,
  // 13:30 on 15 June 2000, has to win over that.
  write(h, "y");
  r.ax = 0x5701;
  r.bx = h;
  r.cx = (13 << 11) | (30 << 5);
  r.dx = (20 << 9) | (6 << 5) | 15;
  EXPECT_EQ(err(dos(r)), 0);
  close(h);
  stat(host("T.TXT").c_str(), &st);
  uint16_t t2, d2;
  dos_stamp(st.st_mtime, &t2, &d2);
  EXPECT_EQ(t2, (13 << 11) | (30 << 5));
  EXPECT_EQ(d2, (20 << 9) | (6 << 5) | 15);
}

TEST_F(FileIo, AttributesFromHostPermissions) {
  put("RO.TXT");
  put("RW.TXT");
  chmod(host("RO.TXT").c_str(), 0444);
  // The mask 11h keeps only the read-only bit (01h) and the directory bit (10h), so other
  // attributes cannot upset the comparison.
  EXPECT_EQ(named(0x4300, "RO.TXT").cx & 0x11, 0x01);
  EXPECT_EQ(named(0x4300, "RW.TXT").cx & 0x11, 0x00);
  EXPECT_EQ(named(0x4300, "C:\\").cx & 0x10, 0x10);
  EXPECT_EQ(err(named(0x4301, "RW.TXT", 0x01)), 0);
  // The attribute set through DOS has to bind later opens: writing is refused while the bit is on
  // and allowed again once it is cleared.
  EXPECT_EQ(err(named(0x3D01, "RW.TXT")), 5);
  EXPECT_EQ(err(named(0x4301, "RW.TXT", 0x00)), 0);
  EXPECT_EQ(err(named(0x3D01, "RW.TXT")), 0);
}

}  // namespace
}  // namespace machine

namespace machine {
namespace {

// FE01h copies from one handle's position to the other's inside the host.
TEST_F(FsFixture, HostCopyMovesBothPositionsAndEndsAtTheSource) {
  std::string data(3000, 'x');
  // A repeating alphabet rather than one letter makes a copy taken from the wrong offset show up
  // in the final comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  put("SRC.DAT", data);
  uint16_t in = open("SRC.DAT"), out = create("DST.DAT");
  // Starting the source at 100 and the target at 0 makes the two positions differ, so mixing them
  // up would be noticed.
  seek(in, 0, 100);
  auto copy = [&](uint16_t from, uint16_t to, uint16_t kib) {
    Regs r;
    r.ax = 0xFE01, r.bx = from, r.dx = to, r.cx = kib;
    return dos(r);
  };
  Regs r = copy(in, out, 1);  // one KiB
  ASSERT_FALSE(r.carry());
  // CX went in as the KiB count; a host copy that was carried out replaces it with this fixed
  // value.
  EXPECT_EQ(r.cx, 0x5445);
  EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, 1024u);
  r = copy(in, out, 64);  // the rest
  // Only 3000 - 100 - 1024 = 1876 bytes are left, so a request for 64 KiB is answered with a short
  // count, in DX:AX.
  EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, 3000u - 100 - 1024);
  r = copy(in, out, 64);  // at the end
  EXPECT_FALSE(r.carry());
  // At the end of the source the call still succeeds and reports zero bytes, which is how a
  // copying loop knows to stop.
  EXPECT_EQ(r.ax | r.dx, 0);
  EXPECT_EQ(seek(in, 1, 0), 3000u);
  EXPECT_EQ(seek(out, 1, 0), 2900u);
  close(out);
  EXPECT_EQ(slurp("DST.DAT"), data.substr(100));
  // Not between a file and a device: the caller copies the usual way.
  seek(in, 0, 0);
  r = copy(in, 1, 64);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(err(copy(in, 99, 64)), 6);
}

}  // namespace
}  // namespace machine
