// The coprocessor's instructions on the decoded path: ESC (D8h-DFh) and WAIT
// run where the block stands, so that floating-point loops stay in blocks.
// What could fault goes the exact way first: no coprocessor, CR0's PE, EM, TS
// or NE (#NM, #MF, protected mode's checks), an operand that could reach its
// segment's limit. An instruction that raised an unmasked exception (the
// PC's interrupt is due at once) or stored into decoded code ends the block.
#include "machine/cpu/ops/handlers.h"

namespace machine {

namespace {

// The longest operand: FSAVE's 94 bytes (108 with 66h, which the exact path runs).
constexpr uint32_t kLongestOperand = 94;

template <Model M>
void esc(Core& c, const Decoded* d) {
  if (!c.coprocessor || (c.sys.cr0 & (kPE | kEM | kTS | kNE))) [[unlikely]]
    return bail<M>(c, d);
  const uint16_t start = uint16_t(d->next - d->length);
  const uint8_t* p = c.code + start;
  if (*p < 0xD8) ++p;  // a segment override, the one prefix the decoder lets by
  c.modrm = p[1];
  if (c.modrm < 0xC0) {
    const uint16_t off = address(c, d);
    if (off + kLongestOperand - 1 > c.seg[d->seg].limit) [[unlikely]]
      return bail<M>(c, d);
    c.ea_off32 = off;
    c.ea_beyond = false;
  }
  c.ip_start = start;
  c.opsize32 = c.addr32 = false;
  c.code_written = false;
  const uint64_t slice_end = c.slice_end;
  c.coprocessor->escape(c, p[0]);
  if (c.code_written || c.slice_end != slice_end) [[unlikely]]
    return leave(c, d, d->next);
  NEXT;
}

// WAIT does nothing unless CR0 asks for #NM (MP with TS) or #MF (NE).
template <Model M>
void wait(Core& c, const Decoded* d) {
  if (c.sys.cr0 & (kTS | kNE)) [[unlikely]]
    return bail<M>(c, d);
  NEXT;
}

}  // namespace

template <Model M>
void add_x87_handlers(FastTables& t) {
  for (int op = 0xD8; op <= 0xDF; ++op) both(t, op, esc<M>);
  t.reg[0x9B] = wait<M>;
}
CPU_HANDLERS_FOR_EVERY_MODEL(x87)

}  // namespace machine
