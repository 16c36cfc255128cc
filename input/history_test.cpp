// The history buffer's store and recall rules and the HISTORY command.
#include "input/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/frontends/test_frontend.h"
#include "shell/builtins.h"
#include "shell/shell.h"
#include "testing/shell_machine.h"

namespace {

// Empties the history before and after a test and sets its size at the start, because
// history_state is global and outlives this object.
struct History {
  tessera_testing::ShellMachine sm{tessera_testing::ShellMachine::with_messages()};
  machine::TestFrontend fe{sm.m};
  char buf[257];
  History() {
    history_clear();
    history_state.size = 256;
  }
  ~History() { history_clear(); }
  void store(const std::string& s) {
    memset(buf, 0, sizeof buf);
    strcpy(buf, s.c_str());
    history_access(0, buf, 256);
  }
  std::string up() { return (history_access(-1, buf, 256), std::string(buf)); }
  std::string down() { return (history_access(1, buf, 256), std::string(buf)); }
  int command(const char* args) {
    char a[64];
    strcpy(a, args);
    return builtin::history(a);
  }
};

TEST(History, RecallWalksTheLines) {
  History h;
  EXPECT_EQ(h.up(), "");  // nothing stored
  EXPECT_EQ(h.down(), "");
  for (const char* l : {"A", "B", "C"}) h.store(l);
  EXPECT_EQ(h.up(), "C");
  EXPECT_EQ(h.up(), "B");
  EXPECT_EQ(h.down(), "C");
  // recall reaches 3, the count, where no line is stored; a further Down stays there.
  EXPECT_EQ(h.down(), "");
  EXPECT_EQ(h.down(), "");
  for (int i = 0; i < 4; ++i) h.up();
  EXPECT_EQ(h.up(), "A");  // the oldest line stays
}

TEST(History, DropsOldestLinesForRoomAndAtSixtyFourLines) {
  History h;
  h.store(std::string(100, 'a'));
  h.store(std::string(100, 'b'));
  // Dropping one line still leaves 101 + 201 = 302 bytes, so the loop takes the second as well.
  h.store(std::string(200, 'c'));  // 202 + 201 > 256: both go
  EXPECT_EQ(history_state.count, 1);
  EXPECT_EQ(h.up(), std::string(200, 'c'));
  EXPECT_EQ(h.up(), std::string(200, 'c'));

  history_clear();
  history_state.size = 32768;
  // Lines "0" to "64" make 65, one over the limit, so "0" is dropped and "1" becomes the oldest.
  for (int i = 0; i < 65; ++i) h.store(std::to_string(i));
  EXPECT_EQ(history_state.count, 64);
  for (int i = 0; i < 70; ++i) h.up();
  EXPECT_EQ(h.up(), "1");
}

TEST(History, TraceOfDroppedLines) {
  History h;
  dbg_output = 1;
  h.store(std::string(120, 'a'));
  h.store("x");
  h.store(std::string(150, 'c'));
  dbg_output = 0;
  EXPECT_EQ(h.fe.output(), "Reduced size:  1 lines\r\n0: x\r\n");
}

TEST(History, FetchedLinesFitTheCallersBuffer) {
  History h;
  h.store(std::string(200, 'z'));
  char small[10];
  history_access(-1, small, sizeof small);
  EXPECT_EQ(std::string(small), std::string(8, 'z'));
}

TEST(History, SizeCommand) {
  History h;
  EXPECT_EQ(h.command(""), 0);
  EXPECT_EQ(h.fe.output(), "History size is 256 bytes.\r\n");
  // The refused values come first, while the size is still the 256 set by the fixture. "300x" is
  // accepted because reading stops at the first character that is no digit.
  struct {
    const char* arg;
    int status;
    uint16_t size;
  } cases[] = {
      {"255", 1, 256},   {"32769", 1, 256}, {"abc", 1, 256},   {"99999999999999999999", 1, 256},
      {"65792", 1, 256}, {"32768", 0, 32768}, {"256", 0, 256}, {"300x", 0, 300},
  };
  for (auto& c : cases) {
    // Each round needs a stored line, or the count would be 0 after a refused size too.
    h.store("kept");
    h.fe.clear_output();
    EXPECT_EQ(h.command(c.arg), c.status) << c.arg;
    EXPECT_EQ(history_state.size, c.size) << c.arg;
    EXPECT_EQ(h.fe.output(), c.status ? "Invalid history size.\r\n" : "") << c.arg;
    // A new size empties the history; a refused one keeps it.
    EXPECT_EQ(history_state.count == 0, c.status == 0) << c.arg;
  }
  // The largest size shows as it was set, not as a negative word.
  ASSERT_EQ(h.command("32768"), 0);
  h.fe.clear_output();
  EXPECT_EQ(h.command(""), 0);
  EXPECT_EQ(h.fe.output(), "History size is 32768 bytes.\r\n");
}

}  // namespace
