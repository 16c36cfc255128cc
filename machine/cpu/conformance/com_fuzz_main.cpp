// Random bytes as .COM programs through the tessera binary, each on a CPU
// model drawn for it: whatever the CPU makes of them (an exception, a DOS
// call, a loop) ends in a message, a return to the shell or the SIGTERM
// after 1 s, never in a crash, a hang, a sanitizer report or a change
// outside drive C: (see testing/binary_fuzz.h).
//   com_fuzz [--seconds=S] [--cases=N] [--seed=N] [--verbose] [--replay=DIR]
#include <string>

#include "machine/cpu/conformance/model_option.h"
#include "testing/binary_fuzz.h"

namespace {

// Noise, or noise that now and then calls DOS and the BIOS and ends with
// INT 20h, so that more of the runs end by themselves.
binary_fuzz::Case random_program(std::mt19937_64& r) {
  std::string code(1 + r() % 2048, '\0');
  for (auto& c : code) c = char(r());
  if (r() % 2) {
    static constexpr unsigned char kInts[] = {0x21, 0x10, 0x16, 0x1A, 0x20, 0x00, 0x06, 0x0D};
    for (size_t i = 0; i + 2 < code.size(); i += 1 + r() % 16)
      if (r() % 4 == 0) code[i] = char(0xCD), code[i + 1] = char(kInts[r() % std::size(kInts)]);
    code += "\xCD\x20";
  }
  binary_fuzz::Case c;
  c.files.push_back({"R.COM", code});
  c.input = "R\r\necho done\r\n";
  const auto& models = machine::all_models();
  c.args = {"--cpu", machine::model_name(models[r() % models.size()])};
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  return binary_fuzz::run_all("com_fuzz", binary_fuzz::parse_options(argc, argv), 1000, random_program);
}
