/*
 * Runs the INT 21h wrappers against an emulated DOS whose drive C is a host directory, reachable
 * as sm.c. Each test builds its own ShellMachine before calling a wrapper. Results are checked
 * through the wrappers' return values and dos_error(), and once by reading the written file back
 * from the host side.
 */
#include "dos/dosapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/int86.h"
#include "testing/shell_machine.h"

namespace {

using tessera_testing::ShellMachine;

TEST(DosApi, LargeReadsAndWritesGoThroughTheTransferAreaInPieces) {
  ShellMachine sm;
  std::string data(100000, 0);
  // i * 7 alone repeats every 256 bytes, and the 28672-byte transfer pieces are a multiple of
  // that, so swapped pieces would look identical. Adding i / 251 makes them differ.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 251);
  int h = dos_create("C:\\BIG.BIN");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, data.data(), data.size()), int(data.size()));
  EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
  // Ten bytes more than the file holds, so the last piece comes back short and the read must stop
  // at end of file.
  std::string back(data.size() + 10, 0);
  EXPECT_EQ(dos_read(h, back.data(), back.size()), int(data.size()));
  back.resize(data.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(dos_seek(h, -5, DOS_SEEK_END), long(data.size() - 5));
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(sm.c.read("BIG.BIN"), data);
}

TEST(DosApi, FailuresKeepTheDosErrorCode) {
  ShellMachine sm;
  EXPECT_EQ(dos_open("C:\\MISSING.TXT", DOS_READ), -1);
  EXPECT_EQ(dos_error(), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_close(77), -1);
  EXPECT_EQ(dos_error(), DOSERR_BAD_HANDLE);
  EXPECT_EQ(dos_chdir("C:\\NO\\SUCH"), -1);
  EXPECT_EQ(dos_error(), DOSERR_PATH_NOT_FOUND);
  // A name that does not fit the transfer slot never reaches DOS.
  std::string huge(5000, 'A');
  // The call counter proves that oversized names are refused before any interrupt is issued.
  uint64_t calls = dos::call_count();
  EXPECT_EQ(dos_open(huge.c_str(), DOS_READ), -1);
  EXPECT_EQ(dos_rename("C:\\A", huge.c_str()), -1);
  EXPECT_EQ(dos::call_count(), calls);
  EXPECT_EQ(dos_error(), DOSERR_PATH_NOT_FOUND);
}

TEST(DosApi, InterleavedSearchesKeepTheirOwnState) {
  ShellMachine sm;
  for (const char* n : {"A1.TXT", "A2.TXT", "A3.TXT", "B1.DAT", "B2.DAT"}) sm.c.write(n, "x");
  DosFind a, b;
  std::vector<std::string> as, bs;
  ASSERT_EQ(dos_findfirst("C:\\*.TXT", 0, &a), 0);
  as.push_back(a.name);
  ASSERT_EQ(dos_findfirst("C:\\*.DAT", 0, &b), 0);
  bs.push_back(b.name);
  while (dos_findnext(&a) == 0) {
    as.push_back(a.name);
    // The second search runs out first; its failed calls must not disturb the first one.
    if (dos_findnext(&b) == 0) bs.push_back(b.name);
  }
  EXPECT_EQ(dos_error(), DOSERR_NO_MORE_FILES);
  EXPECT_EQ(as, (std::vector<std::string>{"A1.TXT", "A2.TXT", "A3.TXT"}));
  EXPECT_EQ(bs, (std::vector<std::string>{"B1.DAT", "B2.DAT"}));
  // The final failed dos_findnext leaves the record of A3.TXT in place, with its size of 1.
  EXPECT_EQ(a.size, 1u);
}

TEST(DosApi, DirectoriesDrivesAndNames) {
  ShellMachine sm;
  EXPECT_EQ(dos_mkdir("C:\\SUB"), 0);
  EXPECT_EQ(dos_chdir("C:\\SUB"), 0);
  char cwd[64];
  // Drive 3 is C here, where 0 means the current drive; dos_set_drive below counts from A = 0, so
  // its 25 is Z.
  EXPECT_EQ(dos_getcwd(3, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "SUB");
  char canon[128];
  EXPECT_EQ(dos_canonical("x.txt", canon, sizeof canon), 0);
  EXPECT_STREQ(canon, "C:\\SUB\\X.TXT");
  EXPECT_EQ(dos_get_attr("C:\\SUB") & ATTR_DIRECTORY, ATTR_DIRECTORY);
  dos_set_drive(25);
  EXPECT_EQ(dos_get_drive(), 25);
  dos_set_drive(16);  // no drive Q: the current drive stays
  EXPECT_EQ(dos_get_drive(), 25);
  // Counted from A = 1, 17 is the missing drive Q.
  EXPECT_EQ(dos_drive_removable(17), -1);
  EXPECT_EQ(dos_ioctl_info(1) & DEVINFO_DEVICE, DEVINFO_DEVICE);
}

TEST(DosApi, DateAndTimeRejectInvalidValues) {
  ShellMachine sm;
  EXPECT_EQ(dos_set_date({1999, 12, 31, 0}), 0);
  DosDate d = dos_get_date();
  EXPECT_EQ(d.year, 1999);
  EXPECT_EQ(d.weekday, 5);  // a Friday
  // 2003 is not a leap year.
  EXPECT_EQ(dos_set_date({2003, 2, 29, 0}), -1);
  EXPECT_EQ(dos_set_time({13, 45, 0, 0}), 0);
  EXPECT_EQ(dos_get_time().hour, 13);
  EXPECT_EQ(dos_set_time({24, 0, 0, 0}), -1);
}

}  // namespace
