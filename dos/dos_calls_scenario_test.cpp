// DOS programs that make DOS calls and compare with what DOS documents, run
// through the tessera binary; a directory lister with the "any file" search.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::run_tessera;

struct CallDrive : tessera_testing::TempDir {
  CallDrive() {
    for (const char* name : {"FCBCALLS.COM", "DOSINFO.COM", "DIRLIST.COM"}) {
      std::ifstream in(std::string(TESSERA_DOSPROG_DIR) + "/" + name, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      write(name, s.str());
    }
  }
  tessera_testing::TesseraRun run(const std::string& command, const std::string& drive_opts = "") {
    return run_tessera({"--drive", "C=" + path() + drive_opts, "/C", command});
  }
};

TEST(DosCallsScenario, ProgramsFindWhatDosDocuments) {
  struct Case {
    const char* program;
    const char* options;
    const char* expect;
  } cases[] = {
      {"fcbcalls", "", "FCB OK\r\n"},
      {"dosinfo", "", "INFO OK\r\n"},
      {"dosinfo", ",free=1536", "INFO OK\r\n"},        // three sectors free
      {"dosinfo", ",free=1000000", "INFO OK\r\n"},     // no whole number of sectors
      {"dosinfo", ",free=3221225472", "INFO OK\r\n"},  // more than 16-bit clusters of 32 KiB hold
  };
  for (const Case& c : cases) {
    CallDrive d;
    auto r = d.run(c.program, c.options);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.expect) << c.program << c.options;
    EXPECT_EQ(r.status, 0) << c.program << c.options;
  }
}

// The lines of a listing, without the start-up log and the shell's last line end.
std::string entries(const std::string& out) {
  std::string kept;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = out.substr(at, end + 1 - at);
    if (line != "\r\n" && line.rfind("TESSERA.LOG", 0) != 0) kept += line;
  }
  return kept;
}

// Run-time libraries search with attribute 3Fh: every file, hidden and
// system ones and directories included, and never the volume label.
TEST(DosCallsScenario, DirectoryListerSeesEveryEntry) {
  CallDrive d;
  d.write("README.TXT", "text");
  d.write("HIDDEN.SYS", "x");
  std::filesystem::create_directory(d.path() + "/SUB");
  bool xattrs = setxattr((d.path() + "/HIDDEN.SYS").c_str(), "user.DOSATTRIB", "0x6", 3, 0) == 0;
  auto r = d.run("dirlist", ",label=VOLUME");
  EXPECT_EQ(r.status, 0);
  std::string want = std::string("DIRLIST.COM 00\r\nDOSINFO.COM 00\r\nFCBCALLS.COM 00\r\n") +
                     (xattrs ? "HIDDEN.SYS 06\r\n" : "HIDDEN.SYS 00\r\n") +
                     "README.TXT 00\r\nSUB 10\r\n";
  EXPECT_EQ(entries(r.out), want);
  EXPECT_EQ(entries(d.run("dirlist SUB\\*.*").out), ". 10\r\n.. 10\r\n");
  EXPECT_EQ(d.run("dirlist *.NONE").status, 0x12);  // no more files
}

}  // namespace
