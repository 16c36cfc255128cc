// The decoder of the fast path: instruction bytes into blocks of decoded
// entries, and the check that a block still matches memory.
#include <cstring>

#include "machine/cpu/core.h"
#include "machine/cpu/decoded.h"
#include "machine/cpu/opcodes.h"

namespace machine {

const Block kNoBlock{};

namespace {

// Address registers of the eight ModR/M memory forms (8: none).
constexpr uint8_t kBase[8] = {BX, BX, BP, BP, SI, DI, BP, BX};
constexpr uint8_t kIndex[8] = {SI, DI, SI, DI, 8, 8, 8, 8};

// Where an instruction's immediate operand lies when d.imm is that operand
// as it stands (or sign-extended from a byte), so that a check can take a new
// one in place: bytes 0 when it cannot.
struct Immediate {
  uint8_t at = 0, bytes = 0;
  bool sign = false;
};

// Fills `d` from the instruction at CS:IP `cs`:`ip` whose bytes start at `at`
// (eight of them may be read); null d.run when only the exact path runs it.
// False when the instruction ends its block.
bool predecode(Model model, Decoded& d, const uint8_t* at, uint16_t cs, uint16_t ip, Immediate* where) {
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
  const Opcode& row = kOneByte[op];
  if (rep_prefix && !row.string) return false;
  if (row.imm == Imm::Map0F || row.imm == Imm::IwIb || row.prefix || model < row.first) return false;
  ++n;
  bool mem = false;
  d.seg = DS;
  if (row.modrm) {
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
  const unsigned imm = operand_bytes(row.imm, d.reg);
  if (imm == 1) d.imm = at[n];
  if (imm == 2) d.imm = uint16_t(at[n] | (at[n + 1] << 8));
  if (row.imm == Imm::Ap) {  // a far address: offset, then segment
    d.disp = uint16_t(at[n] | (at[n + 1] << 8));
    d.imm = uint16_t(at[n + 2] | (at[n + 3] << 8));
  }
  // An immediate that a check can take from memory as it stands (or
  // sign-extended from a byte): not a displacement, an address or a RET's count.
  const bool derived = row.imm == Imm::Jb || row.imm == Imm::Jw || row.imm == Imm::Ow || row.flow == Flow::Leaves;
  if (where && (imm == 1 || imm == 2) && !derived) *where = {uint8_t(n), uint8_t(imm), op == 0x83};
  n += imm;
  d.length = uint8_t(n);
  d.next = uint16_t(ip + n);

  if (row.imm == Imm::Jb) d.disp = uint16_t(d.next + int8_t(d.imm));
  if (row.imm == Imm::Jw) d.disp = uint16_t(d.next + d.imm);
  if (row.imm == Imm::Jb || row.imm == Imm::Jw) d.imm = cs;  // disp and imm: the target's CS:IP
  if (row.imm == Imm::Ow) d.disp = d.imm;
  if (op == 0x83) d.imm = uint16_t(int8_t(d.imm));  // sign-extended byte
  if (row.flow == Flow::Leaves && row.imm == Imm::None) d.imm = 0;  // RET, RETF: nothing to release
  if (row.string) d.imm = uint16_t(rep_prefix);

  d.run = fast_handler(model, op, mem, d.reg);
  const bool leaves = row.flow == Flow::Leaves || (row.flow == Flow::ByReg && d.reg >= 2 && d.reg <= 5);
  return d.run && !leaves;
}

// Makes `check` (its next and length set) compare the instruction's bytes at
// `at`, all of them or those before an immediate operand that it takes from memory.
void guard(Model model, Decoded& check, const uint8_t* at, const Immediate& imm) {
  const unsigned compared = imm.bytes ? imm.at : check.length;
  check.reg = uint8_t(compared);
  check.rm = uint8_t(64 - 8 * compared);
  uint64_t bytes = 0;
  std::memcpy(&bytes, at, compared);
  check.bytes = bytes << check.rm;
  check.run = check_handler(model, imm.bytes == 2 ? 3 : imm.bytes == 1 ? 1 + imm.sign : 0);
}

}  // namespace

// Decodes the block at CS:IP (the code segment lies whole in memory).
template <Model M>
void Core::build(Block& b, uint32_t key) {
  const uint16_t ip = uint16_t(key);
  b.key = key;
  b.count = 0;
  std::memset(b.code, 0, sizeof b.code);
  std::memset(b.compared, 0, sizeof b.compared);
  auto* code_bytes = reinterpret_cast<uint8_t*>(b.code);
  auto* compared = reinterpret_cast<uint8_t*>(b.compared);
  const auto keep = [&](uint16_t pc, unsigned n) {  // bytes the block depends on
    std::memcpy(code_bytes + (pc - ip), code + pc, n);
    std::memset(compared + (pc - ip), 0xFF, n);
    std::memset(code_map.get() + b.at + (pc - ip), map_generation, n);
  };
  unsigned n = 0;  // entries
  uint16_t pc = ip;
  bool more = true;
  while (more && b.count < Block::kMaxOps && pc - ip + 8u <= Block::kMaxBytes && pc <= kDecodedIpLimit) {
    Decoded d;
    Immediate imm;
    more = predecode(M, d, code + pc, uint16_t(key >> 16), pc, &imm);
    ++b.count;
    if (!d.run) {  // the exact path finds its own length and reads its bytes
      if (!rewritten(b.at + (pc - ip), 1)) keep(pc, 1);  // where it could run faster
      d = Decoded{};
      d.run = exact_handler(M);
      d.next = pc;
      b.ops[n++] = d;
      pc = uint16_t(pc + 1);
      break;
    }
    if (rewritten(b.at + (pc - ip), d.length)) {
      Decoded& c = b.ops[n++];
      c = Decoded{};
      c.next = pc;
      c.length = d.length;
      guard(M, c, code + pc, imm);
    } else {
      keep(pc, d.length);
    }
    b.ops[n++] = d;
    pc = d.next;
  }
  for (unsigned i = 0, done = 0; i < n; ++i) {
    if (!is_check(b.ops[i].run)) ++done;
    b.ops[i].done = uint8_t(done);
  }
  b.ops[n] = Decoded{};
  b.ops[n].run = end_handler();
  b.ops[n].next = b.ops[n].disp = pc;
  b.ops[n].imm = uint16_t(key >> 16);
  b.ops[n].done = b.count;
  b.bytes = uint8_t(pc - ip);
}

void redecode(Model model, const uint8_t* code, uint16_t cs, Decoded* check) {
  const uint16_t ip = check->next;
  Decoded& op = check[1];
  Decoded d;
  Immediate imm;
  predecode(model, d, code + ip, cs, ip, &imm);
  d.done = op.done;
  if (d.run && d.length == check->length) {
    op = d;
  } else {
    op = Decoded{};
    op.run = exact_handler(model);
    op.next = ip;
    op.done = d.done;
    imm = {};
  }
  guard(model, *check, code + ip, imm);
}

void Core::remap() {
  if (++map_generation == 0) {  // the marks of every generation go
    code_map.clear();
    map_generation = 1;
  }
  forget_blocks();
}

void Core::forget_blocks() {
  if (blocks)
    for (uint32_t i = 0; i < kBlockSlots; ++i) blocks[i].key = ~0u;
}

namespace {

// Whether memory at `p` still holds the bytes the block compares. Reads whole
// words: the decoded path stops short enough of the segment's end for that.
bool holds(const Block& b, const uint8_t* p) {
  for (unsigned i = 0; i < (b.bytes + 7u) / 8u; ++i) {
    uint64_t v;
    std::memcpy(&v, p + 8 * i, 8);
    if ((v & b.compared[i]) != b.code[i]) return false;
  }
  return true;
}

}  // namespace

template <Model M>
void Core::block(Block& b, uint32_t key) {
  const uint16_t ip = uint16_t(key);
  const uint32_t at = uint32_t(code + ip - ram);
  const auto pages_written = [&](unsigned i) {
    return page_writes[(i ? b.at + b.bytes - 1 : b.at) >> kPageShift];
  };
  if (b.key == key && b.at == at && b.native_epoch == native_epoch &&
      b.page_writes[0] == pages_written(0) && b.page_writes[1] == pages_written(1)) {
    b.epoch = epoch;  // nothing has written it since it was checked
    return;
  }
  if (b.key != key || b.at != at || !holds(b, code + ip)) {
    b.at = at;
    build<M>(b, key);
  }
  b.epoch = epoch;
  b.native_epoch = native_epoch;
  b.page_writes[0] = pages_written(0);
  b.page_writes[1] = pages_written(1);
}

template void Core::build<Model::i8086>(Block&, uint32_t);
template void Core::build<Model::i80286>(Block&, uint32_t);
template void Core::build<Model::i80386>(Block&, uint32_t);
template void Core::build<Model::i80486>(Block&, uint32_t);
template void Core::build<Model::pentium>(Block&, uint32_t);
template void Core::block<Model::i8086>(Block&, uint32_t);
template void Core::block<Model::i80286>(Block&, uint32_t);
template void Core::block<Model::i80386>(Block&, uint32_t);
template void Core::block<Model::i80486>(Block&, uint32_t);
template void Core::block<Model::pentium>(Block&, uint32_t);

}  // namespace machine
