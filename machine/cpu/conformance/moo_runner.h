// Runs MOO tests on the CPU: each test's initial state is loaded through the
// CPU's public face on a bare machine, the instruction runs up to the HLT
// behind it (through an exception handler if it raises one), and the final
// registers and memory are compared, less what the file's masks leave
// undefined. A model compares the registers it has, at its width.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "machine/cpu/conformance/moo.h"
#include "machine/cpu/cpu.h"

namespace machine {
class Machine;
}

namespace machine::moo {

struct TestResult {
  bool passed = false;
  std::string detail;  // what differed
};

struct FileResult {
  int passed = 0, failed = 0;
  std::vector<std::string> failures;  // "index name: what differed", the first few
};

// The bits of register r that the model holds (0: none), as compared.
uint32_t visible(Model model, Reg r);

TestResult run_test(Machine& m, Model model, const Test& t, const std::optional<Registers>& file_mask);
FileResult run_file(const File& f, Model model, size_t keep = 5);

}  // namespace machine::moo
