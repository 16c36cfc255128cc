// sst_conformance --model 8086|286 [--verbose] [--only STEM] FOLDER
// Runs every vector file of FOLDER and prints the counts per file, then
// "N passed, N failed". Exits with 1 when any test failed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/cpu/conformance/sst.h"

using namespace machine;

// The metadata is read before any vector file, since each file's flag mask comes from it. Exit
// status 2 means that the run could not be completed: wrong usage, or an exception from an
// unreadable file or malformed JSON, which also leaves out the final totals.
int main(int argc, char** argv) {
  Model model = Model::i80286;
  bool verbose = false, usage = false;
  std::string only, folder;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--model" && i + 1 < argc) {
      std::string v = argv[++i];
      if (v == "8086") model = Model::i8086;
      else if (v == "286" || v == "80286") model = Model::i80286;
      else usage = true;
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      folder = a;
    }
  }
  if (folder.empty() || usage) {
    fprintf(stderr, "usage: sst_conformance --model 8086|286 [--verbose] [--only STEM] FOLDER\n");
    return 2;
  }
  try {
    namespace fs = std::filesystem;
    auto meta = sst::read_metadata(sst::read_gz((fs::path(folder) / "metadata.json").string()));
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(folder)) {
      std::string name = e.path().filename().string();
      // The suffix is 8 characters long, so the size test rejects a name with an empty stem.
      // metadata.json lacks the suffix and is left out too.
      if (name.size() > 8 && name.ends_with(".json.gz")) files.push_back(name);
    }
    // Directory iteration has no defined order; sorting makes the output of two runs comparable.
    std::sort(files.begin(), files.end());
    long passed = 0, failed = 0;
    for (const auto& name : files) {
      std::string stem = name.substr(0, name.size() - 8);
      if (!only.empty() && stem != only) continue;
      // A file without metadata still runs, with status "normal" and all flags compared. The
      // status is only printed: it does not exclude a file.
      auto it = meta.find(stem);
      sst::OpcodeInfo info = it != meta.end() ? it->second : sst::OpcodeInfo{};
      auto r = sst::run_file((fs::path(folder) / name).string(), model, info);
      printf("%-6s %-12s %5d passed %5d failed\n", stem.c_str(), info.status.c_str(), r.passed,
             r.failed);
      if (verbose)
        for (const auto& f : r.failures) printf("       %s\n", f.c_str());
      passed += r.passed;
      failed += r.failed;
    }
    printf("%ld passed, %ld failed\n", passed, failed);
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "sst_conformance: %s\n", e.what());
    return 2;
  }
}
