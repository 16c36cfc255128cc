// The DOS 5 calls for DOS's own data and for networks, as a program makes
// them through the binary (DOS5.COM shows carry and what came back).
#include <string>

#include <gtest/gtest.h>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

TEST(DosInternals, SwappableDataNetworksDbcsAndThePspCopy) {
  tessera_testing::TempDir c;
  c.write("DOS5.COM", tessera_testing::dosprog("DOS5.COM"));
  auto run = tessera_testing::run_tessera_on(c.path(), {"/C", "DOS5"});
  EXPECT_EQ(run.out,
            // the DTA in the area found through 34h is the one 1Ah set
            "0000 0000 \r\n"
            // 5D06h: 30h bytes, 18h always swapped; the PSP at 10h is the
            // current one, also after 50h
            "N 0030 0018 0000 0000 \r\n"
            // 5D0Ah's error is what 59h answers
            "N 0005 0307 0200 \r\n"
            // an empty DBCS table; no redirections (18), no network (1)
            "N 0000 C 0012 C 0001 \r\n"
            // no machine name (CH 0, all blanks), then the one set, number 5
            "N 0000                " + std::string(1, '\0') + "N 0105 TESSERA        " + std::string(1, '\0') +
            "\r\n"
            // 5D00h's calls: the version; the name, into the buffer that the
            // list's DS:DX names, DS coming back as the list's; a file not
            // found; a list that holds 5D00h
            "N 0005 N 0000 TESSERA        " + std::string(1, '\0') + "C 0002 C 0001 \r\n"
            // 26h copied the caller's command tail while another PSP was current
            "0001 \r\n"
            // 1Fh, 32h with the current drive, with C:, with a drive that is not there
            "0000 0000 0000 00FF \r\n"
            // 53h: data from sector 33, 2847 clusters, the directory at 19, media F0h
            "0021 0B20 0013 00F0 \r\n"
            "\r\n");
}

}  // namespace
