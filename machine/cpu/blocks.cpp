// The decoded fast path: the common instructions as small handlers over a
// decoded entry, run in blocks. Anything unusual (a rarer instruction, more
// than one prefix) runs through step(), the exact form, from the instruction's
// first byte, and ends its block; a handler that meets a 286 fault falls back
// to it before it has changed anything. Here: the entries that end a block or
// compare code being rewritten, the handler tables, and the run of blocks; the
// handlers themselves are in ops/ (alu, moves, strings, stack and control),
// and what they share in ops/handlers.h. The opcode facts are in opcodes.h.
#include <memory>

#include "machine/cpu/ops/handlers.h"

namespace machine {

namespace {

// The block's end, behind its last instruction.
void end(Core& c, const Decoded* d) { go_direct(c, d); }

// An instruction that only the exact path runs; it ends its block.
template <Model M>
void exact(Core& c, const Decoded* d) {
  c.icount += d->done;
  c.ip = d->next;
  c.step<M>();
}
// An instruction in code being rewritten: before it runs, its bytes are
// compared with memory, and it is decoded again in place when they changed
// (as the exact form when its length changed: it then ends the block). An
// immediate operand at its end is not compared but read as it stands.
template <Model M>
[[gnu::noinline]] void check_again(Core& c, const Decoded* d) {
  redecode(M, c.code, c.s[CS], const_cast<Decoded*>(d));
  NEXT;
}
template <Model M, int Imm>
void check(Core& c, const Decoded* d) {
  const uint8_t* p = c.code + d->next;
  if (!still(p, *d)) [[unlikely]]
    return check_again<M>(c, d);
  if constexpr (Imm != 0) {
    p += d->reg;
    uint16_t& imm = const_cast<Decoded*>(d + 1)->imm;
    if constexpr (Imm == 1) imm = p[0];
    else if constexpr (Imm == 2) imm = uint16_t(int8_t(p[0]));
    else imm = uint16_t(p[0] | (p[1] << 8));
  }
  NEXT;
}

template <Model M>
FastTables make_tables() {
  FastTables t{};
  add_alu_handlers<M>(t);
  add_move_handlers<M>(t);
  add_string_handlers<M>(t);
  add_stack_handlers<M>(t);
  add_control_handlers<M>(t);
  add_x87_handlers<M>(t);
  return t;
}
const FastTables& tables(Model model) {
  static const FastTables kTables[] = {make_tables<Model::i8086>(), make_tables<Model::i80286>(),
                                       make_tables<Model::i80386>(), make_tables<Model::i80486>(),
                                       make_tables<Model::pentium>()};
  return kTables[int(model)];
}

}  // namespace

Handler fast_handler(Model model, uint8_t op, bool mem, uint8_t reg) {
  const FastTables& t = tables(model);
  Handler h = mem ? t.mem[op] : t.reg[op];
  if (op >= 0x80 && op <= 0x83) h = t.alu[op & 1][mem][reg];
  if (op >= 0xD0 && op <= 0xD3) h = t.shift[op & 3][mem][reg];
  if (op == 0xC0 || op == 0xC1) h = t.shift_imm[op & 1][mem][reg];
  if (op == 0xF6 || op == 0xF7) h = t.group3[op & 1][mem][reg];
  if (op == 0xFF && reg > 1) return t.ff[mem][reg];
  // Only the reg fields that the handlers take; the rest of each group is exact.
  if ((op == 0xC6 || op == 0xC7) && reg != 0) return nullptr;
  if (op == 0xFE && reg > 1) return nullptr;
  if (op == 0x8C && traits(model).ops186 && reg > 3) return nullptr;                  // invalid on the 286
  if (op == 0x8E && (reg & 3) != ES && (reg & 3) != DS) return nullptr;  // CS, SS, invalid
  if (op == 0x8E && traits(model).ops186 && reg > 3) return nullptr;
  return h;
}
Handler exact_handler(Model model) {
  static constexpr Handler kExact[] = {exact<Model::i8086>, exact<Model::i80286>, exact<Model::i80386>,
                                       exact<Model::i80486>, exact<Model::pentium>};
  return kExact[int(model)];
}
template <Model M>
constexpr Handler kChecks[4] = {check<M, 0>, check<M, 1>, check<M, 2>, check<M, 3>};
Handler check_handler(Model model, unsigned imm_kind) {
  static constexpr const Handler* kByModel[] = {kChecks<Model::i8086>, kChecks<Model::i80286>,
                                                kChecks<Model::i80386>, kChecks<Model::i80486>,
                                                kChecks<Model::pentium>};
  return kByModel[int(model)][imm_kind];
}
bool is_check(Handler h) {
  for (Model model : kModels)
    for (unsigned kind = 0; kind < 4; ++kind)
      if (h == check_handler(model, kind)) return true;
  return false;
}
Handler end_handler() { return end; }

template <Model M>
void Core::execute() {
  if (!blocks) blocks = std::make_unique<Block[]>(kBlockSlots);
  exit = nullptr;
  if (icount >= forget_writes_at) {
    forget_writes_at = icount + (1 << 20);
    forget_code_writes();
  }
  while (icount < slice_end) {
    if (!code || ip > kDecodedIpLimit || !decoded_path) [[unlikely]] {
      ++icount;
      step<M>();
      continue;
    }
    const uint32_t key = uint32_t(s[CS]) << 16 | ip;
    Block* b = &blocks[((uint32_t(s[CS]) << 4) + ip) & (kBlockSlots - 1)];
    if (b->key != key || b->epoch != epoch) [[unlikely]] block<M>(*b, key);
    if (exit) {  // the way here from the last block, for next time
      const_cast<Decoded*>(exit)->link = b;
      exit = nullptr;
    }
    if (run_end - icount < b->count) [[unlikely]] {
      ++icount;  // the run ends inside the block
      step<M>();
      continue;
    }
    b->ops[0].run(*this, b->ops);  // counts what it runs on its way out
  }
}

template void Core::execute<Model::i8086>();
template void Core::execute<Model::i80286>();
template void Core::execute<Model::i80386>();
template void Core::execute<Model::i80486>();
template void Core::execute<Model::pentium>();

}  // namespace machine
