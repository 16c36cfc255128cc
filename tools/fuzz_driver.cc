// Runs a fuzz target without libFuzzer: deterministic pseudo-random inputs of
// varied length, plus any files named on the command line.
//   fuzz_x [--runs=N] [--max-len=N] [--seed=N] [file...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  unsigned long runs = 10000, max_len = 4096, seed = 1;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (!strncmp(argv[i], "--runs=", 7)) runs = strtoul(argv[i] + 7, nullptr, 10);
    else if (!strncmp(argv[i], "--max-len=", 10)) max_len = strtoul(argv[i] + 10, nullptr, 10);
    else if (!strncmp(argv[i], "--seed=", 7)) seed = strtoul(argv[i] + 7, nullptr, 10);
    else files.push_back(argv[i]);
  }
  for (const char* f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)), {});
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> buf;
  for (unsigned long i = 0; i < runs; ++i) {
    // Mostly short inputs; now and then a long one. Bytes lean towards printable text.
    size_t len = (i % 16 == 0) ? rng() % (max_len + 1) : rng() % 64;
    buf.resize(len);
    for (auto& b : buf) {
      uint64_t r = rng();
      b = (r & 3) ? uint8_t(" %:/\\.*?\"<>|+,;=aZ09\r\n\t"[r % 24]) : uint8_t(r >> 8);
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  printf("%lu inputs, no fault\n", runs + files.size());
  return 0;
}
