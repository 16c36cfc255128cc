// The DOS console functions follow handles 0 and 1 once they are redirected.
#include <gtest/gtest.h>

#include "machine/bios/pc.h"
#include "machine/frontends/test_frontend.h"
#include "testing/fs_fixture.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;

class ConsoleRedirect : public FsFixture {
 protected:
  void SetUp() override {
    FsFixture::SetUp();
    fe_ = std::make_unique<TestFrontend>(*m_);
  }
  void TearDown() override {
    fe_.reset();
    FsFixture::TearDown();
  }
  void redirect(uint16_t from, uint16_t to) {
    Regs r;
    r.ax = 0x4600;
    r.bx = from;
    r.cx = to;
    ASSERT_FALSE(dos(r).carry());
  }
  uint8_t con(uint16_t ax, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.dx = dx;
    return dos(r).al();
  }
  std::unique_ptr<TestFrontend> fe_;
};

TEST_F(ConsoleRedirect, OutputGoesToTheFile) {
  redirect(create("C:\\OUT.TXT"), 1);
  mem().write(kData, 0x100, "text$", 5);
  con(0x0900, 0x100);
  con(0x0200, '!');
  close(1);
  EXPECT_EQ(slurp("OUT.TXT"), "text!");
  EXPECT_EQ(fe_->output(), "");
}

TEST_F(ConsoleRedirect, InputComesFromTheFile) {
  put("IN.TXT", "ab\r\nline\r\nunix\nend");
  redirect(open("C:\\IN.TXT"), 0);
  fe_->type("k");  // keys stay untouched
  EXPECT_EQ(con(0x0B00), 0xFF);
  EXPECT_EQ(con(0x0800), 'a');
  EXPECT_EQ(con(0x0100), 'b');  // echoed to the console
  mem().wb(kData, 0x200, 20);
  auto line = [&] {
    con(0x0A00, 0x200);
    return mem().asciiz(kData, 0x202, mem().rb(kData, 0x201));
  };
  EXPECT_EQ(line(), "");  // the rest of the first line: its CR
  EXPECT_EQ(line(), "line");
  EXPECT_EQ(line(), "unix");
  EXPECT_EQ(con(0x0800), 'e');  // character reads take the bytes as they are
  EXPECT_EQ(line(), "nd");      // the end of the file ends the line
  EXPECT_EQ(con(0x0800), 0x1A);
  EXPECT_EQ(con(0x0B00), 0x00);
  EXPECT_EQ(fe_->output(), "b\r" "line\r" "unix\r" "nd");  // echoes go to the console
  EXPECT_FALSE(fe_->at_input_end());       // the key is still there
}

}  // namespace
}  // namespace machine
