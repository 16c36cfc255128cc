// Random key sequences for the line editor on screens of every shape, down
// to one row or one column, with buffers of a few sizes. Bytes F0h-FFh stand
// for the editing keys, 00h and the next byte for any extended key, every
// other byte for its character, but CR, which would end lines too often to
// fill a buffer, types an x. The buffer is allocated to its exact size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos/console.h"
#include "input/cmdinput.h"
#include "input/history.h"
#include "rtl/stdio.h"
#include "shell/shell.h"
#include "testing/probe_frontend.h"
#include "testing/shell_machine.h"

namespace {

const uint16_t kKeys[16] = {
    0x4700, 0x4800, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5200, 0x5300,  // Home Up Left Right End Down Ins Del
    0x1C0D, 0x0F09, 0x0E08, 0x011B, 0x2E03, 0x0F09, 0x1C0D, 0x0E08,  // Enter Tab BS Esc Ctrl-C
};
const int kCols[] = {1, 2, 20, 40, 80};
const int kRows[] = {1, 2, 3, 25};
const int kSizes[] = {1, 2, 3, 12, 256};

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* sm = [] {
    auto* s = new tessera_testing::ShellMachine;
    s->c.write("ABC.TXT", "");
    s->c.write("ABD.TXT", "");
    s->c.write("SUB/X.TXT", "");
    return s;
  }();
  static auto* fe = new tessera_testing::ProbeFrontend(sm->m);
  if (size < 3) return 0;
  int cols = kCols[data[0] % 5], rows = kRows[(data[0] / 5) % 4];
  int buf_size = kSizes[data[1] % 5];
  sm->m.pc().video().reset(cols, rows);
  cursor_set(1 + data[2] % cols, 1 + (data[2] / 16) % rows);
  shell_globals = {};
  echo_flag = data[1] & 0x80 ? 1 : 0;
  history_clear();
  fe->seen.clear();
  for (size_t i = 3; i < size; ++i) {
    uint8_t b = data[i];
    if (b >= 0xF0) fe->press(kKeys[b - 0xF0]);
    else if (b == 0 && i + 1 < size) fe->press(uint16_t(data[++i] << 8));
    else fe->press(b == '\r' ? 'x' : b);
  }
  auto buf = std::make_unique<char[]>(size_t(buf_size));
  for (int lines = 0; lines < 64; ++lines) {
    edit_line(buf.get(), buf_size);
    check(buf[size_t(buf_size - 1)] == 0);
    check(int(strlen(buf.get())) <= (buf_size > 2 ? buf_size - 2 : 0));
    if (rtl::feof(rtl::std_in)) break;
  }
  rtl::clearerr(rtl::std_in);
  for (auto& s : fe->seen)
    check(s.cursor.col >= 1 && s.cursor.col <= cols && s.cursor.row >= 1 && s.cursor.row <= rows);
  return 0;
}
