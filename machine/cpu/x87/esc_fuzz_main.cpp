// Random coprocessor code as .COM programs through the tessera binary: ESC
// opcodes with random ModR/M bytes and displacements, random control words
// (unmasked exceptions reach IRQ 13 and INT 75h), WAITs and now and then a
// random byte; the run ends in a return to the shell or the SIGTERM, never in
// a crash, a hang or a sanitizer report (see testing/binary_fuzz.h).
//   esc_fuzz [--seconds=S] [--cases=N] [--seed=N] [--verbose] [--replay=DIR]
#include <string>

#include "testing/binary_fuzz.h"

namespace {

binary_fuzz::Case random_program(std::mt19937_64& r) {
  // BX, SI, DI and BP point the operands away from the code.
  std::string code = "\xBB\x00\x80\xBE\x00\x90\xBF\x00\xA0\xBD\x00\xB0";
  const size_t n = 1 + r() % 300;
  for (size_t i = 0; i < n; ++i) {
    switch (r() % 48) {
      case 0:  // FLDCW on a random word: mov word [FF00h], w; fldcw [FF00h]
        code += "\xC7\x06\x00\xFF";
        code += char(r()), code += char(r() % 4 == 0 ? r() : 0x03);
        code += "\xD9\x2E\x00\xFF";
        break;
      case 1: code += '\x9B'; break;      // WAIT
      case 2: code += char(r()); break;   // anything
      default: {                          // an ESC instruction with its displacement
        const uint8_t modrm = uint8_t(r());
        code += char(0xD8 | (r() & 7));
        code += char(modrm);
        const int mod = modrm >> 6;
        // Displacements keep the operands clear of the code and of the
        // segment's end (where the 286 raises INT 9, whose keyboard handler
        // returns to the instruction: a loop until the SIGTERM).
        if (mod == 1) code += char(r());
        if (mod == 2) code += char(r()), code += char(r() & 0x0F);
        if (mod == 0 && (modrm & 7) == 6) code += char(r()), code += char(0xC0 | (r() & 0x0F));
      }
    }
  }
  code += "\xDB\xE3\xCD\x20";  // FNINIT; INT 20h
  binary_fuzz::Case c;
  c.files.push_back({"R.COM", code});
  c.input = "R\r\necho done\r\n";
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  return binary_fuzz::run_all("esc_fuzz", binary_fuzz::parse_options(argc, argv), 1000, random_program);
}
