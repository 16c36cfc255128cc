#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "testing/fs_fixture.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;
using Reopen = FsFixture;

// Time stamps a day old, and a pause so that the change times settle too:
// then reopens are checked through the held directories and reads come from
// the block kept for the file.
void settle(const std::vector<std::string>& paths) {
  timespec old[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
  for (const std::string& p : paths) utimensat(AT_FDCWD, p.c_str(), old, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

void overwrite(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

// Every host edit moves the size, a time stamp (to the nanosecond) or the
// link count of the file or of a directory on the way to it, and is seen at
// the next reopen; only the change time is beyond the editor's reach.
TEST_F(Reopen, SettledFileSeesEveryHostEdit) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> edit;
    const char* expected;  // null: the name is gone
  } cases[] = {
      {"rewritten in place, same size, times put back",
       [](const std::string& dir) {
         struct stat st;
         stat((dir + "/RUN.BAT").c_str(), &st);
         overwrite(dir + "/RUN.BAT", "BBBB");
         timespec times[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, (dir + "/RUN.BAT").c_str(), times, 0);
       },
       "BBBB"},
      {"appended",
       [](const std::string& dir) { std::ofstream(dir + "/RUN.BAT", std::ios::app) << " more"; },
       "AAAA more"},
      {"replaced by another file of the same size",
       [](const std::string& dir) {
         std::ofstream(dir + "/NEW.TMP") << "CCCC";
         std::filesystem::rename(dir + "/NEW.TMP", dir + "/RUN.BAT");
       },
       "CCCC"},
      {"its directory moved away and another put in its place",
       [](const std::string& dir) {
         std::filesystem::rename(dir, dir + "X");
         std::filesystem::create_directory(dir);
         std::ofstream(dir + "/RUN.BAT") << "DDDD";
       },
       "DDDD"},
      {"deleted", [](const std::string& dir) { std::filesystem::remove(dir + "/RUN.BAT"); },
       nullptr},
  };
  const int n = int(std::size(cases));
  std::vector<std::string> paths{root_};
  auto dos_name = [](int i) { return "D" + std::to_string(i) + "\\RUN.BAT"; };
  for (int i = 0; i < n; ++i) {
    put("D" + std::to_string(i) + "/RUN.BAT", "AAAA");
    paths.push_back(host("D" + std::to_string(i)));
    paths.push_back(host("D" + std::to_string(i) + "/RUN.BAT"));
  }
  settle(paths);
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < n; ++i) {
      uint16_t h = open(dos_name(i));
      EXPECT_EQ(read(h, 64), "AAAA");
      close(h);
    }
  for (int i = 0; i < n; ++i) cases[i].edit(host("D" + std::to_string(i)));
  for (int i = 0; i < n; ++i) {
    Regs r = named(0x3D00, dos_name(i));
    if (!cases[i].expected) {
      EXPECT_EQ(err(r), 2) << cases[i].what;
      continue;
    }
    ASSERT_FALSE(r.carry()) << cases[i].what;
    EXPECT_EQ(read(r.ax, 64), cases[i].expected) << cases[i].what;
    close(r.ax);
  }
}

// A file changed within the host clock's grain of its last change may keep
// its time stamps: it is read from the host every time until it settles.
TEST_F(Reopen, FreshFileIsReadEveryTime) {
  put("RUN.BAT", "0000");
  for (char c = '1'; c <= '5'; ++c) {
    overwrite(host("RUN.BAT"), std::string(4, c));
    uint16_t h = open("RUN.BAT");
    EXPECT_EQ(read(h, 64), std::string(4, c));
    close(h);
  }
}

// Reads at any position of a reopened file: within the block, across its
// end, past the end of the file.
TEST_F(Reopen, ReadsAcrossTheBlock) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r\n";
  put("BIG.BAT", text);
  settle({root_, host("BIG.BAT")});
  close(open("BIG.BAT"));
  for (uint32_t at : {0u, 100u, 4000u, 4090u, 9000u, uint32_t(text.size()) - 3,
                      uint32_t(text.size()), uint32_t(text.size()) + 10}) {
    uint16_t h = open("BIG.BAT");
    seek(h, 0, at);
    std::string want = at < text.size() ? text.substr(at, 512) : "";
    EXPECT_EQ(read(h, 512), want) << at;
    close(h);
  }
}

// Parked files keep their system file table slots only while nothing else
// needs them.
TEST_F(Reopen, ParkedFilesGiveTheirSlotsUp) {
  std::vector<std::string> paths{root_};
  for (char c = 'A'; c <= 'H'; ++c) {
    put(std::string(1, c) + ".BAT", std::string(1, c));
    paths.push_back(host(std::string(1, c) + ".BAT"));
  }
  put("F.TXT");
  settle(paths);
  for (char c = 'A'; c <= 'H'; ++c) close(open(std::string(1, c) + ".BAT"));
  // A table of 255 closed handles: the system file table is the limit.
  mem().ww(kPsp, 0x32, 255);
  mem().ww(kPsp, 0x34, 0x0100);
  mem().ww(kPsp, 0x36, 0x4000);
  for (int i = 0; i < 255; ++i) mem().wb(0x4000, uint16_t(0x100 + i), 0xFF);
  std::vector<uint16_t> handles;
  for (Regs r; !(r = named(0x3D00, "F.TXT")).carry();) handles.push_back(r.ax);
  EXPECT_EQ(handles.size(), 252u);  // 255 slots, 3 held by the kernel
  for (uint16_t h : handles) close(h);
  uint16_t h = open("A.BAT");
  EXPECT_EQ(read(h, 8), "A");
  close(h);
}

}  // namespace
}  // namespace machine
