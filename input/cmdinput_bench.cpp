// Screen work of the line editor: a 254-character line typed in insert mode
// at position 0 (every key pushes the whole text right), and the same line
// typed at its end, on the in-process machine. Prints the characters the
// editor wrote to the screen, the BIOS and DOS calls it made, and the time.
#include <chrono>
#include <cstdio>
#include <string>

#include "dos/console.h"
#include "dos/int86.h"
#include "input/cmdinput.h"
#include "input/history.h"
#include "machine/frontends/test_frontend.h"
#include "shell/shell.h"
#include "testing/shell_machine.h"

namespace {

void measure(const char* name, bool at_front) {
  tessera_testing::ShellMachine sm;
  machine::TestFrontend fe(sm.m);
  echo_flag = 0;
  history_clear();
  cursor_set(1, 1);
  for (int i = 0; i < 254; ++i) {
    fe.type(std::string(1, char('a' + i % 26)));
    if (at_front) fe.press(0x4700);  // Home
  }
  fe.type("\r");
  char buf[257];
  uint64_t calls = dos::call_count();
  auto t0 = std::chrono::steady_clock::now();
  edit_line(buf, 256);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%-22s %7zu characters written  %6llu interrupts  %8.2f ms  (%.1f us per key)\n",
              name, fe.output().size(), (unsigned long long)(dos::call_count() - calls), ms,
              ms * 1000 / (at_front ? 509 : 255));
}

}  // namespace

int main() {
  measure("insert at position 0", true);
  measure("typed at the end", false);
  return 0;
}
