// Random bytes as environment blocks: whatever a block holds, the library
// reads inside it only and never writes outside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/environ.h"
#include "dos/dosmem.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;

namespace {

// Deals out the fuzz data front to back. Once it is used up every byte reads as 0, so decoding
// cannot fail and the same data always gives the same run.
struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t byte() { return n ? (--n, *p++) : 0; }
  uint16_t word() { return uint16_t(byte() | byte() << 8); }
  // A short string without NUL (names without '=' when asked).
  std::string text(bool name) {
    std::string s;
    for (size_t len = byte() % 12; len > 0; --len) {
      char c = char(byte());
      // Unwanted characters are replaced, not dropped, so the string keeps its drawn length of 0
      // to 11.
      if (c == 0 || (name && c == '=')) c = 'N';
      s.push_back(c);
    }
    return s;
  }
};

void require(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "fault: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One machine serves every input, so each run has to restore the environment segment and free
  // its block at the end.
  static ShellMachine* t = new ShellMachine(ShellMachine::bare());
  Input in{data, size};
  uint16_t paras = uint16_t(1 + in.byte() % 64);
  uint16_t seg = dosmem_alloc(paras, DM_BEST_FIT);
  if (!seg) return 0;
  uint16_t saved_env = t->env_seg();
  t->set_env_seg(seg);
  size_t bytes = size_t(paras) * 16;
  std::string block;
  if (in.byte() & 1) {  // a well-formed block, so that changes succeed too
    for (int k = in.byte() % 6; k > 0; --k) block += in.text(true) + "=" + in.text(false) + '\0';
    // Terminator, count word 1 and one path. The explicit length 3 is needed because the literal
    // starts with a zero byte.
    block += std::string("\0\1\0", 3) + "C:\\SHELL.EXE" + '\0';
  }
  while (block.size() < bytes) block.push_back(char(in.byte()));
  // Cuts text that is too long: in a 16-byte block the 3 + 13 bytes of the tail just fit, and any
  // variable in front leaves the path unterminated, a damaged block.
  block.resize(bytes);
  t->put(seg, 0, block);

  // Everything a 16-bit offset from the block reaches, the MCB included.
  const uint8_t* mem = t->m.mem().data();
  // Leaves out the block's own bytes, which may change. With 4 paragraphs it takes the 16 header
  // bytes and the 65472 bytes behind the block.
  auto outside = [&] {
    std::string s(reinterpret_cast<const char*>(mem) + (seg - 1) * 16, 16);
    return s.append(reinterpret_cast<const char*>(mem) + (seg + paras) * 16, 0x10000 - bytes);
  };
  std::string outside_before = outside();

  // Noted before any change, because a block that starts out damaged rightly keeps answering -1.
  bool sound = env_used(0) >= 0;
  require(env_room(0) <= bytes, "room beyond the block");
  for (int op = 0; op < 8 && in.n; ++op) {
    std::string name = in.text(true), value = in.text(false);
    // Reaches up to 7 bytes past the end, so offsets outside the block are tried as well.
    uint16_t off = uint16_t(in.word() % (bytes + 8));
    switch (in.byte() % 9) {
      case 0: env_update(0, name.c_str(), in.byte() & 1 ? value.c_str() : nullptr); break;
      case 1: env_insert(0, off, name.c_str(), value.c_str()); break;
      case 2: env_replace(0, off, in.byte() & 1 ? name.c_str() : nullptr, value.c_str()); break;
      case 3: env_remove_entry(0, off); break;
      case 4: {
        std::string s = name + "=" + value;
        env_put(s.data());
        break;
      }
      case 5: env_get(name.data()); break;  // env_get keeps its copy
      case 6: free(env_dup_value(0, name.c_str())); break;
      case 7: free(far_strdup(seg, env_appended_string(0, in.byte() % 4))); break;
      default:
        env_for_each(0, [](void*, uint16_t, uint16_t) { return 0; }, nullptr);
        env_string_count(0);
        env_entry_size(0, off);
        break;
    }
    if (sound) require(env_used(0) >= 0 && unsigned(env_used(0)) <= bytes, "a sound block damaged");
  }
  // Must come before the cleanup, since freeing the block rewrites its header, which is part of
  // the compared bytes.
  require(outside() == outside_before, "a write outside the block");
  t->set_env_seg(saved_env);
  dosmem_free(seg);
  return 0;
}
