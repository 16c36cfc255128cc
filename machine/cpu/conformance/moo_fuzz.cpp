// The MOO reader on arbitrary chunk trees behind a valid header: it reads
// them or throws moo::Error, nothing else.
#include <cstdint>
#include <vector>

#include "machine/cpu/conformance/moo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> f = {'M', 'O', 'O', ' ', 12, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, '3', '8', '6', 'E'};
  f.insert(f.end(), data, data + size);
  try {
    machine::moo::read(f);
  } catch (const machine::moo::Error&) {
  }
  return 0;
}
