// Random command lines through the scanner: splitting, word ends, quote
// removal and the option machinery.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/cmdline.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;

namespace {

// Answers by the option's letter, so that every status comes up.
int answer(char* optstr, int letter, int sign, char* value, int) {
  switch (letter % 5) {
    case 0: return 0;
    case 1: return OPT_KEEP;
    case 2: return OPT_STOP;
    case 3: return 1;
    default: return value ? 0 : 4;
  }
}

void check_words(const std::string& line) {
  const char* s = line.c_str();
  for (s = skip_separators(s); *s;) {
    const char* e = word_end(s);
    if (e <= s || e > line.c_str() + line.size()) abort();
    char* copy = copy_unquoted(s, e);
    if (!copy || strlen(copy) > size_t(e - s)) abort();
    free(copy);
    s = skip_separators(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ShellMachine* t = new ShellMachine(ShellMachine::bare());  // option errors print through DOS
  (void)t;
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // a command line ends at its first NUL
  check_words(line);

  int argc = 0, optcnt = 0;
  free_args(split_args(line.c_str(), &argc));
  free_args(parse_command_args(line.c_str(), answer, 0, &argc, &optcnt));
  free_args(parse_command_args(line.c_str(), nullptr, 0, &argc, &optcnt));

  std::string copy = line;
  char* p = copy.data();
  read_leading_options(&p, answer, 0);
  if (p < copy.data() || p > copy.data() + copy.size()) abort();

  copy = line;
  p = copy.data();
  skip_to(p, "==");
  match_word(&p, "if", 2);
  strip_line(copy.data());
  return 0;
}
