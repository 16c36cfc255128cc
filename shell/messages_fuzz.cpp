// Fuzzes the message loader with damaged catalogues. An input with its first
// bit set is the shell's own file behind "MZ" (header fields, image size and
// whatever follows); any other input is a list of byte patches (position low,
// position high, value) applied to the real catalogue as STRINGS.DAT, most of
// them into the identifier and the index. Every message is then fetched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/messages.h"
#include "testing/shell_machine.h"

namespace {

tessera_testing::ShellMachine& machine_for_fuzzing() {
  static tessera_testing::ShellMachine::Options options = [] {
    tessera_testing::ShellMachine::Options o;
    o.env = {"COMSPEC=C:\\SHELL.COM"};
    return o;
  }();
  static tessera_testing::ShellMachine sm(options);
  return sm;
}

std::string patched_catalogue(const uint8_t* data, size_t size) {
  static const std::string original = [] {
    std::ifstream in(std::string(TESSERA_ZDRIVE_DIR) + "/STRINGS.DAT", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  }();
  std::string cat = original;
  for (size_t i = 0; i + 3 <= size; i += 3) {
    size_t pos = size_t(data[i] | data[i + 1] << 8);
    pos = (data[i + 1] & 0x80) ? pos % cat.size() : pos % (MSG_ID_LEN + MSG_INDEX_BYTES);
    cat[pos] = char(data[i + 2]);
  }
  return cat;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessera_testing::ShellMachine& sm = machine_for_fuzzing();
  bool as_executable = size > 0 && (data[0] & 1);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  sm.c.write("SHELL.COM", as_executable ? "MZ" + bytes : "");
  sm.c.write("STRINGS.DAT", as_executable ? "" : patched_catalogue(data, size));
  free_messages();
  unsigned last = load_messages() ? MSG_COUNT : 0;
  for (unsigned n = 0; n <= last; ++n) {
    std::free(fetch_message(n));
    std::free(fetch_message_line(n));
  }
  return 0;
}
