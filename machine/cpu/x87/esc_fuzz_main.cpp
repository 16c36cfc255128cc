// Random coprocessor code as .COM programs through the tessera binary, each
// on a CPU model drawn for it (now and then without a coprocessor): ESC
// opcodes with random ModR/M bytes and displacements, on the 386 and later
// also with 66h (the 32-bit environment layouts) and 67h (32-bit addresses),
// random control words (unmasked exceptions reach IRQ 13 and INT 75h), WAITs
// and now and then a random byte; the run ends in a return to the shell or
// the SIGTERM, never in a crash, a hang or a sanitizer report (see
// testing/binary_fuzz.h).
//   esc_fuzz [--seconds=S] [--cases=N] [--seed=N] [--verbose] [--replay=DIR]
#include <string>

#include "machine/cpu/conformance/model_option.h"
#include "testing/binary_fuzz.h"

namespace {

// An ESC instruction's ModR/M and displacement. They keep the operands clear
// of the code and of the segment's end (where the 286 raises INT 9, and the
// 386 INT 13, whose handlers return to the instruction: a loop until the
// SIGTERM).
void operand(std::mt19937_64& r, std::string& code, bool a32) {
  const uint8_t modrm = uint8_t(r());
  code += char(modrm);
  const int mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return;
  if (a32) {
    unsigned base = rm;
    if (rm == 4) {  // SIB: scale 1, no index or ECX or EDX, a base other than ESP
      static constexpr unsigned kIndex[] = {1, 2, 4};
      base = unsigned(r() % 8);
      if (base == 4) base = 3;
      code += char(kIndex[r() % 3] << 3 | base);
    }
    const bool disp32 = mod == 2 || (mod == 0 && base == 5);
    if (mod == 1) code += char(r());
    if (disp32) code += char(r()), code += char(0xC0 | (r() & 0x0F)), code += std::string(2, '\0');
    return;
  }
  if (mod == 1) code += char(r());
  if (mod == 2) code += char(r()), code += char(r() & 0x0F);
  if (mod == 0 && rm == 6) code += char(r()), code += char(0xC0 | (r() & 0x0F));
}

binary_fuzz::Case random_program(std::mt19937_64& r) {
  const auto& models = machine::all_models();
  const machine::Model model = models[r() % models.size()];
  const bool i386 = machine::traits(model).ops386;
  // EBX, ESI, EDI and EBP point the operands away from the code; EAX, ECX
  // and EDX, the other 32-bit bases, are 0.
  static constexpr char k16[] = "\xBB\x00\x80\xBE\x00\x90\xBF\x00\xA0\xBD\x00\xB0";
  static constexpr char k32[] =
      "\x66\x31\xC0\x66\x31\xC9\x66\x31\xD2\x66\xBB\x00\x80\x00\x00\x66\xBE\x00\x90\x00\x00"
      "\x66\xBF\x00\xA0\x00\x00\x66\xBD\x00\xB0\x00\x00";
  std::string code = i386 ? std::string(k32, sizeof k32 - 1) : std::string(k16, sizeof k16 - 1);
  const size_t n = 1 + r() % 300;
  for (size_t i = 0; i < n; ++i) {
    switch (r() % 48) {
      case 0:  // FLDCW on a random word: mov word [FF00h], w; fldcw [FF00h]
        code += std::string("\xC7\x06\x00\xFF", 4);
        code += char(r()), code += char(r() % 4 == 0 ? r() : 0x03);
        code += std::string("\xD9\x2E\x00\xFF", 4);
        break;
      case 1: code += '\x9B'; break;      // WAIT
      case 2: code += char(r()); break;   // anything
      default: {                          // an ESC instruction with its operand
        const unsigned prefixes = i386 ? r() % 4 : 0;
        if (prefixes & 1) code += '\x66';
        if (prefixes & 2) code += '\x67';
        code += char(0xD8 | (r() & 7));
        operand(r, code, prefixes & 2);
      }
    }
  }
  code += "\xDB\xE3\xCD\x20";  // FNINIT; INT 20h
  binary_fuzz::Case c;
  c.files.push_back({"R.COM", code});
  c.input = "R\r\necho done\r\n";
  c.args = {"--cpu", machine::model_name(model)};
  if (r() % 8 == 0) c.args.insert(c.args.end(), {"--fpu", "none"});
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  return binary_fuzz::run_all("esc_fuzz", binary_fuzz::parse_options(argc, argv), 1000, random_program);
}
