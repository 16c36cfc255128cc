#include "testing/fs_fixture.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;

class Devices : public FsFixture {
 protected:
  uint16_t info(uint16_t h) {
    Regs r;
    r.ax = 0x4400;
    r.bx = h;
    r = dos(r);
    return r.carry() ? 0xFFFF : r.dx;
  }
};

TEST_F(Devices, NamedInAnyDirectoryWithOrWithoutExtension) {
  mkdir_host("DIR");
  struct Case {
    const char* name;
    uint16_t info;
  } cases[] = {
      {"NUL", 0x8084},        {"c:\\dir\\nul.txt", 0x8084}, {"CON", 0x80D3},
      {"con.bat", 0x80D3},    {"AUX", 0x80C0},              {"\\DIR\\PRN", 0xA0C0},
      {"CLOCK$", 0x80C8},     {"COM4", 0x80C0},             {"LPT3.X", 0xA0C0},
  };
  for (const auto& c : cases) {
    uint16_t h = open(c.name, 2);
    EXPECT_EQ(info(h) & 0xFFBF, c.info & 0xFFBF) << c.name;  // bit 6 follows end of input
    close(h);
  }
  // Names that only look like devices are files.
  put("COM5");
  put("NULL.TXT");
  EXPECT_EQ(info(open("COM5")), 0x0042);  // drive C, not written
  EXPECT_EQ(info(open("NULL.TXT")) & 0x80, 0);
  EXPECT_FALSE(exists("NUL"));
}

TEST_F(Devices, FileInformationAndStatus) {
  uint16_t h = create("F.TXT");
  EXPECT_EQ(info(h), 0x0002);  // written: bit 6 clear
  write(h, "ab");
  seek(h, 0, 0);
  auto status = [&](uint16_t handle) {
    Regs r;
    r.ax = 0x4406;
    r.bx = handle;
    return dos(r).al();
  };
  EXPECT_EQ(status(h), 0xFF);
  seek(h, 2, 0);
  EXPECT_EQ(status(h), 0x00);  // at the end
  close(h);
  EXPECT_EQ(status(open("NUL")), 0x00);
}

TEST_F(Devices, NulSwallowsWritesAndReadsNothing) {
  uint16_t h = open("NUL", 2);
  EXPECT_EQ(write(h, "discarded"), 9);
  EXPECT_EQ(read(h, 10), "");
  EXPECT_EQ(seek(h, 0, 100), 0u);
}

// The standard handles: 0-2 the console, 3 AUX, 4 PRN.
TEST_F(Devices, StandardHandles) {
  EXPECT_EQ(info(0) & 0x83, 0x83);
  EXPECT_EQ(info(1) & 0x83, 0x83);
  EXPECT_EQ(info(2) & 0x83, 0x83);
  EXPECT_EQ(info(3), 0x80C0);
  EXPECT_EQ(info(4), 0xA0C0);
  EXPECT_EQ(info(5), 0xFFFF);
}

// Nothing is attached to the printer: writing raises a critical error on the
// device, and Fail makes the call fail with 83.
TEST_F(Devices, UnattachedDeviceRaisesCriticalError) {
  int raised = 0;
  Regs seen;
  uint8_t answer = 3;
  m_->set_vector(0x24, m_->add_native([&](Regs& r) {
    ++raised;
    seen = r;
    r.set_al(answer);
  }));
  uint16_t h = open("PRN", 1);
  EXPECT_EQ(err([&] {
              mem().write(kData, kBuf, "x", 1);
              Regs r;
              r.ax = 0x4000;
              r.bx = h;
              r.cx = 1;
              r.dx = kBuf;
              return dos(r);
            }()),
            83);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(seen.ah() & 0x80, 0x80);  // not a disk
  EXPECT_EQ(seen.di & 0xFF, 0x0A);    // write fault
  std::string name(8, ' ');
  mem().read(seen.bp, uint16_t(seen.si + 10), name.data(), 8);
  EXPECT_EQ(name, "PRN     ");
  answer = 0;  // Ignore: the data is taken as written
  EXPECT_EQ(write(h, "abc"), 3);
}

}  // namespace
}  // namespace machine
