// Any bytes on the keyboard's input, split anywhere, come out as keys and
// leave nothing behind; the DOS console's line reads take them and end.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/bios/pc.h"
#include "machine/frontends/key_decoder.h"
#include "machine/frontends/test_frontend.h"
#include "machine/machine.h"

namespace {

// Pieces of the sequences the decoder knows, so that random input reaches
// its deeper states often.
const std::string_view kTokens[] = {"\x1b", "[", "O", "1", "2", "5", ";", "~", "A", "P",
                                    "\r", "\n", "\x08", "\x03", "\xe2", "\x95", "\x94",
                                    "\xc3", "\xa9", "\xff", {"\0", 1}, "x", "Z"};

std::string tokens(const uint8_t* data, size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) s += kTokens[data[i] % std::size(kTokens)];
  return s;
}

void decode_in_pieces(const std::string& bytes, bool stream, const uint8_t* cuts, size_t ncuts) {
  machine::KeyDecoder d(stream);
  size_t at = 0, c = 0;
  while (at < bytes.size()) {
    size_t n = ncuts ? 1 + cuts[c++ % ncuts] % 16 : bytes.size();
    n = std::min(n, bytes.size() - at);
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n);
    at += n;
    while (d.next(false)) {
    }
  }
  while (d.next(true)) {
  }
  if (d.pending()) abort();  // bytes left that no flush takes
}

struct Rig {
  machine::Machine m;
  machine::TestFrontend fe{m};
  // Ctrl-C would end the process: a handler that lets it go on.
  Rig() { m.set_vector(0x23, m.add_native([](machine::Regs& r) { r.set_flag(machine::CF, false); })); }
};

void read_lines(const std::string& bytes) {
  static std::unique_ptr<Rig> rig;
  if (!rig || rig->m.powered_off()) rig = std::make_unique<Rig>();
  machine::Machine& m = rig->m;
  rig->fe.type(bytes);
  uint8_t buf[64];
  for (int guard = 0; m.kernel().console().read(buf, sizeof buf) > 0; ++guard) {
    if (guard > 1 << 20) abort();
  }
  machine::Regs r;
  r.ax = 0x0A00, r.ds = 0x2000, r.dx = 0;
  m.mem().wb(0x2000, 0, 8);
  m.interrupt(0x21, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string tok = tokens(data, size);
  for (bool stream : {true, false}) {
    decode_in_pieces(raw, stream, data, size);
    decode_in_pieces(tok, stream, data, size);
  }
  read_lines(tok);
  return 0;
}
