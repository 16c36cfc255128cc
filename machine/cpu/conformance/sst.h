// Runs single-step test vectors (a folder of <opcode>.json.gz files and a
// metadata.json, as in shared/sst) on the CPU.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/cpu/cpu.h"

namespace machine::sst {

// What metadata.json says of an opcode file.
struct OpcodeInfo {
  std::string status = "normal";  // normal, prefix, alias, undocumented, undefined, fpu, ...
  uint16_t flags_mask = 0xFFFF;   // flags that the comparison looks at
};

// Keyed by file stem: "00", "80.3", ...
std::map<std::string, OpcodeInfo> read_metadata(const std::string& text);

struct TestResult {
  bool passed = false;
  std::string detail;  // what differed
};

struct FileResult {
  int passed = 0, failed = 0;
  std::vector<std::string> failures;  // the first few: the test's name and what differed
};

// Runs every test of one vector file (gzip-compressed JSON) on a fresh machine.
FileResult run_file(const std::string& path, Model model, const OpcodeInfo& info);

// Reads a whole gzip file (or a plain one).
std::string read_gz(const std::string& path);

}  // namespace machine::sst
