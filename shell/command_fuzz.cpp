// Random command lines through the command loop: % expansion, the redirection
// splitter, pipes through temporary files and the dispatcher. Bytes F0h-FFh
// stand for the symbols and words that matter to them; every line starts with
// ECHO, REM or VER so that nothing waits for a key.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "commands/date.h"
#include "shell/redir.h"
#include "shell/shell.h"
#include "testing/shell_machine.h"

namespace {

const char* const kWords[16] = {
    "%",  "%%", "%1", "%?", "%PATH%", "|", ">", ">>", "<", "\"", "'", " /?", ":", "nul",
    "con:", "echo.",
};
const char* const kCommands[3] = {"echo ", "rem ", "ver "};

std::string expand(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && text.size() < 400; ++i) {
    if (data[i] >= 0xF0) text += kWords[data[i] - 0xF0];
    else if (data[i]) text += char(data[i]);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* sm = new tessera_testing::ShellMachine;
  static int runs = 0;
  if (++runs % 256 == 0) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sm->c.path(), ec))
      std::filesystem::remove_all(e.path(), ec);
  }
  if (size == 0) return 0;
  std::string text = kCommands[data[0] % 3] + expand(data + 1, size - 1);

  // The splitter alone, on a buffer of the command loop's size.
  char buf[257] = {};
  std::strncpy(buf, text.c_str(), 255);
  char* in = nullptr;
  char* out = nullptr;
  unsigned mode = 0;
  split_redirections(buf, &in, &out, &mode);
  free(in);
  free(out);

  int count;
  uint16_t values[4];
  parse_numbers(text.c_str() + 4, 4, &count, values);

  // The whole line through the loop; handles must come back every time.
  std::strncpy(buf, text.c_str(), 255);
  buf[255] = 0;
  command_loop(1, buf);
  if (oldinfd != -1 || oldoutfd != -1) __builtin_trap();
  return 0;
}
