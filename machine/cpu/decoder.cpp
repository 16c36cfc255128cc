// The decoder of the fast path: instruction bytes into blocks of decoded
// entries, and the check that a block still matches memory.
#include <cstring>

#include "machine/cpu/core.h"
#include "machine/cpu/decoded.h"
#include "machine/cpu/prefixes.h"

namespace machine {

namespace {

// Address registers of the eight ModR/M memory forms (8: none).
constexpr uint8_t kBase[8] = {BX, BX, BP, BP, SI, DI, BP, BX};
constexpr uint8_t kIndex[8] = {SI, DI, SI, DI, 8, 8, 8, 8};

bool is_string(uint8_t op) { return (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF); }

// Fills `d` from the instruction at IP `ip` whose bytes start at `at` (eight
// of them may be read); null d.run when only the exact path runs it. False
// when the instruction ends its block.
bool predecode(bool k86, Decoded& d, const uint8_t* at, uint16_t ip) {
  d = Decoded{};
  // At most one segment override and one REP prefix; more goes the exact way.
  unsigned n = 0;
  int override_seg = -1, rep_prefix = 0;
  uint8_t op = at[0];
  for (;;) {
    if ((op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E) && override_seg < 0) {
      override_seg = (op >> 3) & 3;
    } else if ((op == 0xF2 || op == 0xF3) && !rep_prefix) {
      rep_prefix = op;
    } else {
      break;
    }
    op = at[++n];
  }
  if (rep_prefix && !is_string(op)) return false;
  const uint8_t spec = detail::kOperandBytes[op];
  ++n;
  bool mem = false;
  d.seg = DS;
  if (spec & detail::kModrm) {
    if (op == 0x0F) return false;
    const uint8_t m = at[n++];
    d.reg = (m >> 3) & 7;
    d.rm = m & 7;
    mem = m < 0xC0;
    if (mem) {
      const unsigned form = m & 7, mod = m >> 6;
      if (mod == 0 && form == 6) {
        d.disp = uint16_t(at[n] | (at[n + 1] << 8));
        n += 2;
      } else {
        d.base = kBase[form];
        d.index = kIndex[form];
        if (form == 2 || form == 3 || form == 6) d.seg = SS;
        if (mod == 1) d.disp = uint16_t(int8_t(at[n++]));
        else if (mod == 2) d.disp = uint16_t(at[n] | (at[n + 1] << 8)), n += 2;
      }
    }
  } else if (op < 0x20 && (op & 6) == 6) {
    d.reg = (op >> 3) & 3;  // PUSH and POP of a segment register
  } else {
    d.reg = op & 7;
  }
  if (override_seg >= 0) d.seg = uint8_t(override_seg);
  const unsigned imm = spec & 0x7F;
  if (imm == 3) return false;
  if (imm == 1) d.imm = at[n];
  if (imm == 2) d.imm = uint16_t(at[n] | (at[n + 1] << 8));
  if (imm == 4) {  // a far address: offset, then segment
    d.disp = uint16_t(at[n] | (at[n + 1] << 8));
    d.imm = uint16_t(at[n + 2] | (at[n + 3] << 8));
  }
  n += imm;
  d.length = uint8_t(n);
  d.next = uint16_t(ip + n);

  const bool short_jump = (op >= 0x70 && op < 0x80) || (op >= 0xE0 && op <= 0xE3) || op == 0xEB;
  if (short_jump) d.disp = uint16_t(d.next + int8_t(d.imm));
  if (op == 0xE8 || op == 0xE9) d.disp = uint16_t(d.next + d.imm);
  if (op >= 0xA0 && op <= 0xA3) d.disp = d.imm;
  if (op == 0x83) d.imm = uint16_t(int8_t(d.imm));  // sign-extended byte
  if (op == 0xC3 || op == 0xCB) d.imm = 0;
  if (is_string(op)) d.imm = uint16_t(rep_prefix);

  d.run = fast_handler(k86, op, mem, d.reg);
  const bool transfer = op == 0xE8 || op == 0xE9 || op == 0xEB || op == 0xC2 || op == 0xC3 || op == 0x9A ||
                        op == 0xEA || op == 0xCA || op == 0xCB || (op == 0xFF && d.reg >= 2 && d.reg <= 5);
  return d.run && !transfer;
}

}  // namespace

// Decodes the block at CS:IP (the code segment lies whole in memory). It
// stops short of code being rewritten; false when it would start there.
template <Model M>
bool Core::build(Block& b, uint32_t key) {
  constexpr bool k86 = M == Model::i8086;
  const uint16_t ip = uint16_t(key);
  b.key = key;
  b.count = 0;
  uint16_t pc = ip;
  bool more = true;
  while (more && b.count < Block::kMaxOps && pc - ip + 8u <= Block::kMaxBytes && pc <= kDecodedIpLimit) {
    Decoded& d = b.ops[b.count];
    more = predecode(k86, d, code + pc, pc);
    const unsigned length = d.run ? d.length : 1;  // step() finds its own length
    if (rewritten(b.linear + (pc - ip), length)) break;
    ++b.count;
    if (!d.run) {  // it depends on its first byte here
      d = Decoded{};
      d.run = exact_handler(k86);
      d.next = pc;
      pc = uint16_t(pc + 1);
      break;
    }
    pc = d.next;
  }
  if (!b.count) {
    b.key = ~0u;
    return false;
  }
  for (unsigned i = 0; i < b.count; ++i) b.ops[i].left = uint8_t(b.count - 1 - i);
  b.ops[b.count] = Decoded{};
  b.ops[b.count].run = end_handler();
  b.ops[b.count].next = pc;
  b.bytes = uint8_t(pc - ip);
  std::memset(b.code, 0, sizeof b.code);
  std::memcpy(b.code, code + ip, b.bytes);
  std::memset(code_map.get() + b.linear, 1, b.bytes);
  return true;
}

namespace {

// Whether memory at `p` still holds the block's bytes. Reads whole words: the
// decoded path stops short enough of the segment's end for that.
bool holds(const Block& b, const uint8_t* p) {
  const unsigned words = (b.bytes + 7u) / 8u;
  for (unsigned i = 0; i + 1 < words; ++i) {
    uint64_t v;
    std::memcpy(&v, p + 8 * i, 8);
    if (v != b.code[i]) return false;
  }
  uint64_t v;
  std::memcpy(&v, p + 8 * (words - 1), 8);
  const unsigned tail = b.bytes - 8 * (words - 1);
  const uint64_t keep = tail == 8 ? ~0ull : (1ull << (8 * tail)) - 1;
  return (v & keep) == b.code[words - 1];
}

}  // namespace

template <Model M>
Block* Core::block(Block& b, uint32_t key) {
  const uint16_t ip = uint16_t(key);
  const uint32_t linear = (uint32_t(s[CS]) << 4) + ip;
  if (rewritten_near(linear)) return nullptr;
  const auto pages_written = [&](unsigned i) {
    return page_writes[(i ? b.linear + b.bytes - 1 : b.linear) >> kPageShift];
  };
  if (b.key == key && b.linear == linear && b.native_epoch == native_epoch &&
      b.page_writes[0] == pages_written(0) && b.page_writes[1] == pages_written(1)) {
    b.epoch = epoch;  // nothing has written it since it was checked
    return &b;
  }
  if (b.key != key || b.linear != linear || !holds(b, code + ip)) {
    b.linear = linear;
    if (!build<M>(b, key)) return nullptr;
  }
  b.epoch = epoch;
  b.native_epoch = native_epoch;
  b.page_writes[0] = pages_written(0);
  b.page_writes[1] = pages_written(1);
  return &b;
}

template bool Core::build<Model::i8086>(Block&, uint32_t);
template bool Core::build<Model::i80286>(Block&, uint32_t);
template Block* Core::block<Model::i8086>(Block&, uint32_t);
template Block* Core::block<Model::i80286>(Block&, uint32_t);

}  // namespace machine
