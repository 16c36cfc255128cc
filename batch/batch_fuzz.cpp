// Random batch files for the batch reader. Bytes F0h-FFh of the input stand
// for the words that move the reader (labels, GOTO, SHIFT, FOR, wildcards),
// so that random input reaches them; every other byte is written as it is.
// Lines that start with GOTO, SHIFT or FOR run their command, nothing else.
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>

#include "batch/batch.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "testing/shell_machine.h"

namespace {

const char* const kWords[16] = {
    "\r\n",   ":",        "goto ", "GoTo :", "shift",     "shift down", "for %a in (",
    ") do ",  "*.BAT",    "?",     "%a",    "@",         "\x1a",       "\0",
    "label ", "C:\\SUB\\",
};

std::string expand(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] >= 0xF0) {
      const char* w = kWords[data[i] - 0xF0];
      text.append(w, *w ? std::strlen(w) : 1);
    } else {
      text += char(data[i]);
    }
  }
  return text;
}

// Runs the reader-moving commands of a line; every other line is dropped.
void run_line(char* line) {
  char* args = line;
  while (*args && !is_blank(uint8_t(*args))) ++args;
  size_t n = size_t(args - line);
  args = skip_blanks(args);
  if (n == 4 && !strncasecmp(line, "goto", 4)) builtin::goto_(args);
  else if (n == 5 && !strncasecmp(line, "shift", 5)) builtin::shift(args);
  else if (n == 3 && !strncasecmp(line, "for", 3)) builtin::for_(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* sm = [] {
    auto* s = new tessera_testing::ShellMachine;
    s->c.write("SUB/A.BAT", "");
    s->c.write("SUB/B.BAT", "");
    s->c.write("X.BAT", "");
    return s;
  }();
  sm->c.write("F.BAT", expand(data, size));

  if (batch("F.BAT", "f", "one \"two three\" ,four") != 0) return 0;
  char buf[257];
  int eflag = 0;
  for (int i = 0; i < 400; ++i) {
    char* line = readbatchline(&eflag, buf, 256);
    if (!line) break;
    run_line(line);
  }
  while (current_batch) exit_batch();
  return 0;
}
