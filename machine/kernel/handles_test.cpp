#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "testing/fs_fixture.h"
#include "testing/screen_matchers.h"

using tessera_testing::StartsWith;

namespace machine {
namespace {

using tessera_testing::FsFixture;

using Handles = FsFixture;

TEST_F(Handles, ChildInheritsAndClosesItsHandles) {
  put("F.TXT", "abc");
  uint16_t h = open("F.TXT");
  uint16_t secret = named(0x3D80, "F.TXT").ax;  // not inherited
  const uint16_t child = 0x3000;
  fs().inherit_handles(kPsp, child);
  EXPECT_EQ(mem().rb(child, 0x18 + h), mem().rb(kPsp, 0x18 + h));
  EXPECT_EQ(mem().rb(child, 0x18 + secret), 0xFF);
  m_->kernel().set_current_psp(child);
  EXPECT_EQ(read(h, 1), "a");
  fs().close_process_handles(child);
  EXPECT_EQ(mem().rb(child, 0x18 + h), 0xFF);
  m_->kernel().set_current_psp(kPsp);
  EXPECT_EQ(read(h, 5), "bc");  // the parent's handle is still open, position shared
}

TEST_F(Handles, HandleTableElsewhereInMemory) {
  // A program may move its table (PSP 32h count, 34h far pointer), also to
  // the end of a segment, where it wraps to offset 0.
  put("F.TXT");
  for (uint16_t at : {uint16_t(0x0100), uint16_t(0xFFF0)}) {
    SCOPED_TRACE(at);
    mem().ww(kPsp, 0x32, 30);
    mem().ww(kPsp, 0x34, at);
    mem().ww(kPsp, 0x36, 0x4000);
    for (int i = 0; i < 30; ++i) mem().wb(0x4000, uint16_t(at + i), 0xFF);
    std::vector<uint16_t> handles;
    for (Regs r; !(r = named(0x3D00, "F.TXT")).carry();) handles.push_back(r.ax);
    ASSERT_EQ(handles.size(), 30u);
    EXPECT_NE(mem().rb(0x4000, uint16_t(at + 29)), 0xFF);  // the last entry, wrapped or not
    for (uint16_t h : handles) close(h);
    EXPECT_EQ(mem().rb(0x4000, uint16_t(at + 29)), 0xFF);
  }
}

// A reopened file comes from the host file kept open behind the closed handle
// only while its directory is unchanged.
TEST_F(Handles, ReopeningSeesHostChanges) {
  mkdir_host("B");
  put("B/RUN.BAT", "one");
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  auto settle = [&] { utimensat(AT_FDCWD, host("B").c_str(), old, 0); };
  settle();
  uint16_t h = open("B\\RUN.BAT");
  close(h);
  // Same inode, new contents: seen at once.
  std::ofstream(host("B/RUN.BAT"), std::ios::app) << " two";
  h = open("B\\RUN.BAT");
  EXPECT_EQ(read(h, 20), "one two");
  close(h);
  // Replaced by another file: the directory changed, the new file is read.
  std::ofstream(host("B/NEW.TMP")) << "three";
  std::filesystem::rename(host("B/NEW.TMP"), host("B/RUN.BAT"));
  h = open("B\\RUN.BAT");
  EXPECT_EQ(read(h, 20), "three");
  close(h);
  settle();
  close(open("B\\RUN.BAT"));
  std::filesystem::remove(host("B/RUN.BAT"));
  EXPECT_EQ(err(named(0x3D00, "B\\RUN.BAT")), 2);
  // Deleted through DOS.
  put("B/X.BAT", "x");
  settle();
  close(open("B\\X.BAT"));
  EXPECT_EQ(err(named(0x4100, "B\\X.BAT")), 0);
  EXPECT_EQ(err(named(0x3D00, "B\\X.BAT")), 2);
  // Renamed through DOS and made again under its name: the new file is read.
  put("B/Y.BAT", "old");
  settle();
  close(open("B\\Y.BAT"));
  mem().write_asciiz(kData, 0, "B\\Y.BAT");
  mem().write_asciiz(kData, kName2, "B\\Z.BAT");
  EXPECT_EQ(err(dos(Regs{.ax = 0x5600, .di = kName2, .es = kData})), 0);
  h = create("B\\Y.BAT");
  write(h, "new");
  close(h);
  h = open("B\\Y.BAT");
  EXPECT_EQ(read(h, 20), "new");
  close(h);
}

TEST_F(Handles, ParseNameIntoFcb) {
  mount('D', base_);
  struct Case {
    const char* text;
    uint8_t flags;
    uint8_t al;
    const char* fcb;  // drive letter or '0', then 11 characters
    int consumed;
  } cases[] = {
      {"foo.txt rest", 1, 0, "0FOO     TXT", 7},
      {"  d:*.c", 1, 1, "D????????C  ", 7},
      {"q:x", 1, 0xFF, "QX          ", 3},
      {"verylongname.text", 1, 0, "0VERYLONGTEX", 17},
      {";a?", 1, 1, "0A?         ", 3},
      {"", 1, 0, "0           ", 0},
  };
  for (const auto& c : cases) {
    mem().write_asciiz(kData, 0, c.text);
    mem().write(kData, kBuf, "@FOO     BAR", 12);
    Regs r;
    r.ax = uint16_t(0x2900 | c.flags);
    r.si = 0;
    r.es = kData;
    r.di = kBuf;
    r = dos(r);
    EXPECT_EQ(r.al(), c.al) << c.text;
    EXPECT_EQ(r.si, c.consumed) << c.text;
    std::string fcb(12, ' ');
    mem().read(kData, kBuf, fcb.data(), 12);
    fcb[0] = fcb[0] ? char('A' + fcb[0] - 1) : '0';
    EXPECT_EQ(fcb, c.fcb) << c.text;
  }
}

TEST_F(Handles, TemporaryFiles) {
  mkdir_host("TMP");
  mem().write_asciiz(kData, 0, "C:\\TMP\\");
  Regs r;
  r.ax = 0x5A00;
  r = dos(r);
  ASSERT_FALSE(r.carry());
  std::string name = mem().asciiz(kData, 0, 64);
  EXPECT_THAT(name, StartsWith("C:\\TMP\\"));
  EXPECT_EQ(name.size(), 15u);
  close(r.ax);
  EXPECT_TRUE(exists("TMP/" + name.substr(7)));
  mem().write_asciiz(kData, 0, "C:\\NODIR\\");
  EXPECT_EQ(err(dos(Regs{.ax = 0x5A00})), 3);
}

}  // namespace
}  // namespace machine
