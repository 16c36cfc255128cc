// Host files of 4 GiB and more (sparse): DOS sees at most 4 GiB - 1 bytes of
// each, positions stop at that limit, and listings sum past it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/scenario.h"
#include "testing/screen_matchers.h"

using tessera_testing::HasSubstr;
using tessera_testing::HasSubstrsInOrder;

namespace {

using tessera_testing::crlf;
using tessera_testing::Drives;

constexpr uint64_t kGiB = 1ull << 30;

void sparse(const Drives& d, const std::string& name, uint64_t size) {
  d.put(name, "");
  std::filesystem::resize_file(d.d / name, size);
}

TEST(BigFiles, ListingShowsTheDosSizeAndSumsPastFourGiB) {
  Drives d;
  sparse(d, "A.DAT", 3 * kGiB);
  sparse(d, "B.DAT", 3 * kGiB);
  sparse(d, "HUGE.DAT", 5 * kGiB);
  std::string out = d.run("dir /s");
  EXPECT_THAT(out, HasSubstr("HUGE     DAT    4,294,967,295"));
  // 3 GiB + 3 GiB + (4 GiB - 1), in the directory's summary and in the total.
  std::string sum = "3 files   10,737,418,239 bytes";
  EXPECT_THAT(out, HasSubstrsInOrder({sum, sum}));
}

TEST(BigFiles, PositionsStopAtTheLimit) {
  Drives d;
  std::ifstream in(std::string(TESSERA_DOSPROG_DIR) + "/EDGE.COM", std::ios::binary);
  std::ostringstream prog;
  prog << in.rdbuf();
  d.put("EDGE.COM", prog.str());
  sparse(d, "BIG.DAT", 4 * kGiB + 1);
  // The end is 4 GiB - 1; a seek past it or before the start fails (seek
  // error, negative seek); a read stops at the limit and the position stays
  // there; a write that would end past it fails and writes nothing.
  EXPECT_EQ(d.run("edge"), "\r\n+FFFF:FFFF -0019 +FFFF:FFF0 +000F +0000 +FFFF:FFFF -0005 -0083 ");
  EXPECT_EQ(std::filesystem::file_size(d.d / "BIG.DAT"), 4 * kGiB + 1);
}

TEST(BigFiles, CopyEndsAtTheLimit) {
  // Reading 4 GiB of a hole is quick on tmpfs, slow on some disks.
  const char* old = getenv("TMPDIR");
  std::string saved = old ? old : "";
  if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  Drives d;
  old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  sparse(d, "BIG.DAT", 4 * kGiB + 1);
  EXPECT_EQ(d.run("copy /b big.dat nul\necho done"), crlf("\nbig.dat => D:\\NUL\ndone\n"));
}

}  // namespace
