// moo_conformance --model MODEL [--verbose] FILE...
// Runs every test of each MOO file (plain or gzip-compressed) and prints the
// counts per file, then "N passed, N failed". Exits with 1 when any test
// failed, 2 on bad usage or a file that cannot be read.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "machine/cpu/conformance/model_option.h"
#include "machine/cpu/conformance/moo_runner.h"

using namespace machine;

int main(int argc, char** argv) {
  Model model = Model::i80286;
  bool verbose = false;
  std::string bad;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--model" && i + 1 < argc) {
      std::string v = argv[++i];
      if (auto m = model_named(v)) model = *m;
      else bad = "no CPU model " + v + " in this build (" + model_list() + ")";
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a.starts_with("-")) {
      bad = "unknown option " + a;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || !bad.empty()) {
    if (!bad.empty()) fprintf(stderr, "moo_conformance: %s\n", bad.c_str());
    fprintf(stderr, "usage: moo_conformance --model %s [--verbose] FILE...\n", model_list().c_str());
    return 2;
  }
  long passed = 0, failed = 0;
  for (const auto& path : files) {
    try {
      moo::File f = moo::read_file(path);
      moo::FileResult r = moo::run_file(f, model, verbose ? 1000 : 5);
      printf("%s (%s, %s): %d passed, %d failed\n", path.c_str(), f.cpu_id.c_str(),
             f.meta ? f.meta->mnemonic.c_str() : "?", r.passed, r.failed);
      for (const auto& line : r.failures) printf("  %s\n", line.c_str());
      passed += r.passed;
      failed += r.failed;
    } catch (const std::exception& e) {
      fprintf(stderr, "moo_conformance: %s\n", e.what());
      return 2;
    }
  }
  printf("%ld passed, %ld failed\n", passed, failed);
  return failed ? 1 : 0;
}
