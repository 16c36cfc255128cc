/*
 * Turns the bytes of a MOO file into a File, going down the chunk tree one level per function:
 * read takes the header and the top-level chunks, read_test one test, read_state the state before
 * or after it. Each level walks its chunks with each_chunk and gets a Cursor that covers one
 * payload only, so a child cannot read past its parent. All reads go through Cursor's bounds
 * check, which throws Error with the offset in the file. What is kept is copied into the File, so
 * the input bytes may go once read returns.
 */
#include "machine/cpu/conformance/moo.h"

#include <bit>
#include <cstdio>
#include <functional>
#include <string_view>

#include "machine/cpu/conformance/sst.h"

namespace machine::moo {

// Indexed by Reg, so the order must be that of the enum.
const char* const kRegNames[kRegCount] = {
    "cr0", "cr3", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp",
    "cs",  "ds",  "es",  "fs",  "gs",  "ss",  "eip", "eflags", "dr6", "dr7"};

namespace {

// REGS order: ax bx cx dx cs ss ds es sp bp si di ip flags.
constexpr Reg kRegs16[] = {kEax, kEbx, kEcx, kEdx, kCs, kSs, kDs,
                           kEs,  kEsp, kEbp, kEsi, kEdi, kEip, kEflags};

std::string at(size_t offset) {
  char buf[32];
  snprintf(buf, sizeof buf, " at offset %zu", offset);
  return buf;
}

// Bounds-checked little-endian reads over one chunk's payload; `base` is the
// payload's offset in the file, for messages.
class Cursor {
 public:
  Cursor(std::span<const uint8_t> b, size_t base) : b_(b), base_(base) {}

  bool done() const { return pos_ == b_.size(); }
  size_t offset() const { return base_ + pos_; }
  // Byte i supplies bits 8*i and up: 34 12 reads as 1234h. The cast to 64 bits comes before the
  // shift because the 8-byte form shifts by up to 56; n may not exceed 8.
  uint64_t le(int n, const char* what) {
    need(size_t(n), what);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(b_[pos_ + i]) << (8 * i);
    pos_ += size_t(n);
    return v;
  }
  uint8_t u8(const char* what) { return uint8_t(le(1, what)); }
  uint16_t u16(const char* what) { return uint16_t(le(2, what)); }
  uint32_t u32(const char* what) { return uint32_t(le(4, what)); }
  std::span<const uint8_t> take(size_t n, const char* what) {
    need(n, what);
    auto s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  // A count of n-byte entries that must fit in what is left.
  uint32_t count(size_t entry, const char* what) {
    uint32_t n = u32(what);
    // Dividing what is left avoids the overflow that n * entry could have: with 12 bytes left and
    // 5-byte entries, 2 fit and a count of 3 throws. Callers can therefore reserve or take n
    // entries at once.
    if (entry && n > (b_.size() - pos_) / entry)
      throw Error(std::string(what) + ": " + std::to_string(n) + " entries do not fit" + at(offset()));
    return n;
  }
  // The next chunk: its type and a cursor over its payload.
  std::string_view chunk(Cursor& payload) {
    // The returned type points into the file's bytes. Taking the whole payload moves this cursor
    // past it, so whatever the caller leaves unread in `payload` is skipped.
    auto type = take(4, "chunk type");
    uint32_t n = u32("chunk length");
    size_t start = offset();
    payload = Cursor(take(n, "chunk payload"), start);
    return {reinterpret_cast<const char*>(type.data()), 4};
  }

 private:
  void need(size_t n, const char* what) {
    // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could for a huge
    // n.
    if (n > b_.size() - pos_) throw Error(std::string("truncated ") + what + at(offset()));
  }
  std::span<const uint8_t> b_;
  size_t base_;
  size_t pos_ = 0;
};

void each_chunk(Cursor& c, const std::function<void(std::string_view, Cursor&)>& fn) {
  // The chunks must fill the payload exactly; a few stray bytes at the end throw as a truncated
  // chunk.
  while (!c.done()) {
    Cursor payload({}, 0);
    std::string_view type = c.chunk(payload);
    fn(type, payload);
  }
}

Registers read_regs(Cursor& c, bool wide) {
  Registers r;
  uint32_t bits = wide ? c.u32("register mask") : c.u16("register mask");
  const int n = wide ? kRegCount : int(std::size(kRegs16));
  // The 16-bit form knows 14 registers, so bits 14 and 15 of its mask must be clear; the 32-bit
  // form knows 20.
  if (bits >> n) throw Error("register mask names unknown registers" + at(c.offset()));
  // Values follow in mask order, for the set bits only. The 16-bit mask 0005h is followed by two
  // words, ax and cx, which land on kEax and kEcx and make `present` 14h, since that counts in Reg
  // order.
  for (int i = 0; i < n; ++i) {
    if (!(bits >> i & 1)) continue;
    Reg reg = wide ? Reg(i) : kRegs16[i];
    r.value[reg] = wide ? c.u32("register value") : c.u16("register value");
    r.present |= 1u << reg;
  }
  return r;
}

std::string ascii(std::span<const uint8_t> s) {
  std::string out(s.begin(), s.end());
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  return out;
}

State read_state(Cursor& c) {
  State st;
  each_chunk(c, [&](std::string_view type, Cursor& p) {
    if (type == "REGS" || type == "RG32") {
      st.regs = read_regs(p, type == "RG32");
    } else if (type == "RMSK" || type == "RM32") {
      st.mask = read_regs(p, type == "RM32");
    } else if (type == "RAM ") {
      // An entry is a 32-bit address and one byte, 5 in all.
      uint32_t n = p.count(5, "RAM entries");
      st.ram.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t address = p.u32("RAM address");
        st.ram.push_back({address, p.u8("RAM value")});
      }
    } else if (type == "QUEU") {
      auto q = p.take(p.count(1, "queue length"), "queue bytes");
      st.queue.assign(q.begin(), q.end());
    } else if (type == "EA32") {
      EffectiveAddress ea;
      ea.segment = p.u8("EA segment");
      ea.selector = p.u16("EA selector");
      ea.base = p.u32("EA base");
      ea.limit = p.u32("EA limit");
      ea.offset = p.u32("EA offset");
      ea.linear = p.u32("EA linear address");
      ea.physical = p.u32("EA physical address");
      st.ea = ea;
    }
  });
  return st;
}

Test read_test(Cursor& c) {
  Test t;
  t.index = c.u32("test index");
  bool initial = false, final = false;
  each_chunk(c, [&](std::string_view type, Cursor& p) {
    if (type == "NAME") {
      t.name = ascii(p.take(p.count(1, "name length"), "name"));
    } else if (type == "BYTS") {
      auto b = p.take(p.count(1, "byte count"), "instruction bytes");
      t.bytes.assign(b.begin(), b.end());
    } else if (type == "INIT") {
      t.initial = read_state(p);
      initial = true;
    } else if (type == "FINA") {
      t.final = read_state(p);
      final = true;
    } else if (type == "CYCL") {
      // The cycle records, 15 bytes each, are checked to fit but not decoded; only their number is
      // kept.
      t.cycles = p.count(15, "cycle count");
    } else if (type == "EXCP") {
      uint8_t number = p.u8("exception number");
      t.exception = Exception{number, p.u32("flags address")};
    } else if (type == "HASH") {
      auto h = p.take(20, "hash");
      std::copy(h.begin(), h.end(), t.hash.begin());
    }
  });
  // The other chunks of a test are optional, but without both states there is nothing to run or
  // compare.
  if (!initial || !final) throw Error("test " + std::to_string(t.index) + " lacks its initial or final state");
  return t;
}

Meta read_meta(Cursor& p) {
  // The fields have no tags of their own: the order of these reads is the layout, with the CPU
  // mode last.
  Meta m;
  m.major = p.u8("META version");
  m.minor = p.u8("META version");
  m.cpu_type = p.u8("META cpu type");
  m.opcode = p.u32("META opcode");
  m.mnemonic = ascii(p.take(8, "META mnemonic"));
  m.test_count = p.u32("META test count");
  m.seed = p.le(8, "META seed");
  m.cpu_mode = p.u8("META cpu mode");
  return m;
}

}  // namespace

File read(std::span<const uint8_t> bytes) {
  Cursor c(bytes, 0);
  Cursor header({}, 0);
  if (c.chunk(header) != "MOO ") throw Error("not a MOO file (no MOO header chunk)");
  File f;
  f.major = header.u8("version");
  f.minor = header.u8("version");
  header.u16("reserved");
  const uint32_t count = header.u32("test count");
  f.cpu_id = std::string(reinterpret_cast<const char*>(header.take(4, "CPU id").data()), 4);
  each_chunk(c, [&](std::string_view type, Cursor& p) {
    if (type == "META") f.meta = read_meta(p);
    else if (type == "RMSK" || type == "RM32") f.mask = read_regs(p, type == "RM32");
    else if (type == "TEST") f.tests.push_back(read_test(p));
  });
  // Compared only after the walk, so the promised count sizes no allocation; it catches a file
  // that ends early on a chunk boundary.
  if (f.tests.size() != count)
    throw Error("header promises " + std::to_string(count) + " tests, the file holds " +
                std::to_string(f.tests.size()));
  return f;
}

File read_file(const std::string& path) {
  // Outside the try, so the path is put in front of parse errors only.
  const std::string text = sst::read_gz(path);
  try {
    return read({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
}

}  // namespace machine::moo
