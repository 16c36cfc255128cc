// The CPU's state and the helpers its instructions share: registers, memory
// access with real-mode segment arithmetic, the stack, ModR/M decoding and
// interrupt entry. Everything here is inline; the instructions are in exact_step.cpp and ops/.
#pragma once
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/cpu/bus.h"
#include "machine/cpu/coprocessor.h"
#include "machine/cpu/cpu.h"
#include "machine/cpu/decoded.h"
#include "machine/cpu/fault.h"
#include "machine/cpu/flags.h"
#include "machine/cpu/paging.h"
#include "machine/cpu/segments.h"
#include "machine/cpu/state.h"
#include "machine/machine.h"

namespace machine {

// The helpers of the per-instruction path are always inlined.
#define CPU_INLINE [[gnu::always_inline]]

static_assert(std::endian::native == std::endian::little, "byte registers assume little endian");

enum Reg16 { AX, CX, DX, BX, SP, BP, SI, DI };

// A general register: EAX and its low word AX (and AL, AH through Core::r8).
union Gpr {
  uint32_t e;
  uint16_t x;
};

struct RawDescriptor;
class StackFrame;

struct Core {
  Core(Machine& machine, Model model)
      : m(machine),
        bus(machine.bus()),
        mem(machine.mem()),
        ram(mem.data()),
        bias(mem.biases()),
        code_map(mem.size()),
        page_writes(mem.size() >> kPageShift),
        code_writes(mem.size() / kWritePage),
        hit(mem.size() / 8) {
    set_model(model);
  }
  void set_model(Model mo) {
    model = mo;
    limits = traits(mo).segment_limits;
    forget_blocks();  // decoding differs by model
  }

  Machine& m;
  Bus& bus;
  Coprocessor* coprocessor = nullptr;  // D8h-DFh and WAIT go to it when there is one
  Memory& mem;
  uint8_t* const ram;
  const uint32_t* const bias;  // the memory map: by 4 KiB page, the offset into ram less the address
  uint32_t mask = 0xFFFFF;
  const uint8_t* code = nullptr;  // the code segment in ram, or null where it wraps
  Model model = Model::i80286;

  Gpr r[9] = {};  // r[8] stays 0: the absent base or index of an address
  uint16_t s[6] = {};     // the selectors; load_segment() writes them
  Descriptor seg[6] = {};  // their descriptor caches
  // EIP, with IP its low word: 16-bit code moves IP alone and wraps at 64 KiB
  // (the high word stays 0 there); 32-bit code and far transfers set EIP.
  union {
    uint32_t eip = 0;
    uint16_t ip;
  };
  Flags f;

  // Control between instructions.
  uint64_t icount = 0;
  uint64_t slice_end = 0;  // execute() returns when icount reaches it; 0 ends the slice now
  uint64_t run_end = 0;    // icount at the end of the run: no block runs past it
  uint64_t irq_check_at = 0;  // icount at which the PC is next asked for an interrupt
  uint64_t epoch = 1, native_epoch = 1;  // of the code watch (below)
  const Decoded* exit = nullptr;  // where the last block left for execute() to find the next
  std::unique_ptr<Block[]> blocks;  // made on first use

  bool halted = false;
  bool inhibit = false;  // no interrupt or trap after this instruction (MOV SS, POP SS, STI)
  bool trap_pending = false;
  bool returned = false;  // the return stub of call() was reached
  bool bare = false;      // no PC, no external interrupts
  BarePorts* bare_ports = nullptr;  // the ports of a bare CPU (null: none)
  bool limits = false;    // the 286's 64 KiB segment limit checks
  int return_stub = -1;
  std::atomic<bool> stop{false};

  // The instruction being decoded.
  uint32_t ip_start = 0;  // its first byte, prefixes included
  uint32_t sp_start = 0;  // ESP as it began, put back when it faults
  int seg_override = -1;
  uint8_t rep = 0;  // F2h or F3h
  bool opsize32 = false, addr32 = false;  // 66h, 67h (386)
  bool locked = false;                    // LOCK, on a model that checks it
  uint8_t modrm = 0;
  uint8_t ea_seg = DS;
  uint16_t ea_off = 0;  // a register operand leaves the last memory address here
  uint32_t ea_off32 = 0;  // the whole offset of a 32-bit address (67h)
  bool ea_beyond = false;  // which lies beyond the segment's limit

  // Marks every byte that a block's decoding depends on with the map's
  // generation. A store into a marked byte counts a write to its page and
  // moves the epoch on; native code (a callback, a device) counts as a write
  // anywhere, and the native epoch moves on every time execute() starts. A
  // block runs as it is while the epoch is the one it last met; at a new one
  // it still does when neither its pages nor the native epoch have moved,
  // else it checks its bytes.
  // All of it is by offset into ram, so that a store through any window onto
  // a page meets the marks of code decoded through another.
  const ZeroedArray<uint8_t> code_map;
  uint8_t map_generation = 1;
  static constexpr unsigned kPageShift = 6;
  const ZeroedArray<uint32_t> page_writes;  // by stretch of 1 << kPageShift bytes
  bool code_written = false;  // a store hit code since the flag was cleared
  // Stores into code by stretch of memory, halved now and then, and the
  // bytes they hit. Instructions in a stretch with this many, on a byte that
  // a store hit, are decoded to check their own bytes each time they run, and
  // their bytes are not marked.
  static constexpr uint32_t kWritePage = 16;
  static constexpr uint8_t kRewritten = 16;
  const ZeroedArray<uint8_t> code_writes;  // by stretch of kWritePage bytes
  const ZeroedArray<uint8_t> hit;          // a bit per byte, since its stretch's count was last 0
  std::vector<uint32_t> counted;         // the stretches whose count is not 0
  uint64_t forget_writes_at = 0;  // icount
  bool decoded_path = true;

  SystemState sys;  // CR0.., the descriptor tables, the task (state.h)
  Tlb tlb;          // paging.h
  // EFLAGS above FLAGS (the 386): RF, VM and the reserved bits, which POPFD
  // cannot set in real mode and which stay as the state was loaded.
  uint16_t eflags_high = 0;
  uint64_t tsc_offset = 0;  // the time-stamp counter less the instruction count (WRMSR; exact_486.cpp)

  // Runs instructions until icount reaches slice_end, or a block that began
  // before it ends.
  template <Model M>
  void execute();
  template <Model M>
  void step();  // one instruction from its bytes
  // Makes the block in `slot` the one for CS:IP (key), checked against
  // memory or decoded again.
  template <Model M>
  void block(Block& slot, uint32_t key);
  template <Model M>
  void build(Block& b, uint32_t key);
  void native(int index);  // the native stub FE 38 lo hi at CS:IP-4
  void native_protected(int index);  // the same stub reached through a protected-mode gate

  // Instructions too long for the switch (exact_groups.h, exact_strings.h, exact_step.cpp).
  void jump_if(bool c) { jump_if(c, int8_t(fetch8())); }
  void jump_if(bool c, int32_t d) {
    if (c) jump_to(eip + d);
  }
  // A near transfer: the target cut to 16 bits at a 16-bit operand size, and
  // checked against CS's limit before it is taken.
  void jump_to(uint32_t target) {
    if (!opsize32) target = uint16_t(target);
    if (target > seg[CS].limit) [[unlikely]] throw Fault{kGeneralProtection, 0};
    eip = target;
  }
  void ret_near(uint16_t release);
  void ret_far(uint16_t release);
  void call_near(uint32_t target);
  void far_real(uint16_t selector, uint32_t offset, bool call);
  void far_transfer(uint16_t selector, uint32_t offset, bool call) {
    if (!protected_mode()) return far_real(selector, offset, call);
    if (call) far_call(selector, offset);
    else far_jump(selector, offset);
  }
  template <Model M> void decimal_adjust(bool subtract);
  template <Model M> void aaa();
  template <Model M> void aas();
  template <Model M> void aam(uint8_t base);
  template <Model M> bool prefix_overflow(unsigned count);
  template <Model M> void divide_error();
  template <uint8_t OP> void string_step(int src, uint16_t delta);
  template <uint8_t OP> void string_op();
  bool string_fault(uint8_t op, uint16_t delta);
  template <int W, Model M> void group3();
  template <Model M> void group4();
  template <Model M> void group5();
  void ops186(uint8_t op);
  template <Model M> bool step32(uint8_t op);  // 66h: false where the size changes nothing
  template <Model M> bool step_sized(uint8_t op);  // 67h, and strings at 66h
  template <Model M> void map0f();             // the 386's 0Fh map
  static bool lockable(uint8_t op);
  void enter();
  template <int W> void enter_leave(bool enter);  // at a 32-bit operand size or on a 32-bit stack
  void extended();
  [[noreturn]] void invalid() { throw Fault{kInvalidOpcode}; }

  // AL CL DL BL AH CH DH BH: the low bytes of AX-BX, then their high bytes.
  static constexpr uint8_t kByteAt[8] = {0, 4, 8, 12, 1, 5, 9, 13};
  CPU_INLINE uint8_t& r8(int i) { return reinterpret_cast<uint8_t*>(r)[kByteAt[i & 7]]; }

  uint16_t fixed_flags() const { return traits(model).fixed_flags; }
  template <Model M>
  CPU_INLINE unsigned shift_count() { return traits(M).masks_shift_count ? r8(1) & 31 : r8(1); }
  void set_flags(uint16_t v) {
    if (protected_mode()) [[unlikely]]
      return set_flags_protected(v);
    f.set(uint16_t((v & traits(model).writable_flags) | fixed_flags()));
  }

  // Protected mode (segments.cpp, interrupts.cpp, ops/system.cpp). The
  // current privilege level (sys.cpl) is the RPL of CS once protected mode has loaded CS.
  bool protected_mode() const { return sys.cr0 & kPE; }
  bool v86() const { return eflags_high & kVmHigh; }  // virtual-8086 mode, inside protected mode
  // PUSHF, POPF, INT n and IRET: #GP(0) in virtual-8086 mode below IOPL 3, for the monitor.
  void v86_sensitive() const {
    if (v86() && iopl() < 3) throw Fault{kGeneralProtection, 0};
  }
  int cpl() const { return protected_mode() ? sys.cpl : 0; }
  int iopl() const { return (f.get() >> 12) & 3; }
  void privileged() const {  // the system instructions, HLT: #GP(0) outside ring 0
    if (cpl() != 0) throw Fault{kGeneralProtection, 0};
  }
  void io_privileged() const {  // CLI, STI: #GP(0) above IOPL
    if (cpl() > iopl()) throw Fault{kGeneralProtection, 0};
  }
  uint16_t protected_flags(uint16_t v) const;  // what POPF and IRET may change
  void set_flags_protected(uint16_t v) { f.set(protected_flags(v)); }
  void set_cr0(uint32_t v);
  void read_control(int n, uint32_t& to) const;  // MOV from and to CR0, CR2, CR3
  void write_control(int n, uint32_t v);
  void load_protected(int sreg, uint16_t selector);
  bool read_descriptor(uint16_t selector, RawDescriptor& raw);
  void mark_accessed(RawDescriptor& raw);
  Descriptor code_target(uint16_t selector, bool returning);
  void enter_code(uint16_t selector, const Descriptor& d, int cpl, uint32_t offset);
  void system_transfer(uint16_t selector, const RawDescriptor& gate, bool call);
  void return_outward(uint16_t cs, const Descriptor& code, uint32_t offset, uint16_t ss, uint32_t sp);
  void return_to_v86(StackFrame& frame, uint32_t eip, uint16_t cs, uint32_t eflags);
  StackFrame inner_stack(int level, bool ext);
  // Task switches (tasks.cpp).
  void set_busy(uint16_t selector, bool on);
  void task_gate(const RawDescriptor& gate, TaskVia via);
  void switch_task(uint16_t selector, const RawDescriptor& tss, TaskVia via);
  void load_task_segments(const uint16_t* selectors, int count, uint16_t ldt);
  void task_return();
  void far_jump(uint16_t selector, uint32_t offset);
  void far_call(uint16_t selector, uint32_t offset);  // pushes CS:EIP at the operand size
  void far_return(uint16_t release);
  void iret(bool wide);  // IRET and IRETD in protected mode, IRETD in real mode
  void load_eflags_high(uint32_t eflags, uint16_t also);
  void system_op(uint8_t op);  // 0Fh 00h-06h (ops/system.cpp)
  void load_system_segment(bool task, uint16_t selector);  // LTR, LLDT
  void arpl();
  void io_check(uint16_t port, unsigned n);  // IOPL, then the TSS's permission bitmap
  // The linear address of n bytes at sreg:off, after the segment's limit and
  // rights say they may be read or written.
  uint32_t checked(int sreg, uint32_t off, unsigned n, bool write);
  // Linear memory: through the page tables when paging is on (paging.cpp;
  // `user`: an access of ring 3, not one the processor makes for itself),
  // then the physical memory behind it (A20, the address bus), and beyond
  // the RAM nothing but FFh and the ROM's alias (physical_read8).
  uint32_t translate(uint32_t linear, bool write, bool user);
  uint32_t physical(uint32_t a) const;
  uint8_t physical_read8(uint32_t a) const;
  uint32_t rom_alias() const { return model == Model::i80286 ? 0xFF0000 : 0xFFFF0000; }
  uint8_t linear_read8(uint32_t a, bool user = false);
  void linear_write8(uint32_t a, uint8_t v, bool user = false);
  uint16_t linear_read16(uint32_t a, bool user = false) {
    const uint8_t low = linear_read8(a, user);  // the first byte's page first
    return uint16_t(low | linear_read8(a + 1, user) << 8);
  }
  // A store of n bytes has the pages it touches translated in order before
  // a byte moves: a fault's CR2 is the first byte that cannot be written.
  void translate_store(uint32_t a, unsigned n, bool user) {
    if (!(sys.cr0 & kPG)) return;
    translate(a, true, user);
    const uint32_t last = a + n - 1;
    if ((last ^ a) & ~0xFFFu) translate(last & ~0xFFFu, true, user);
  }
  void linear_write16(uint32_t a, uint16_t v, bool user = false) {
    translate_store(a, 2, user);
    linear_write8(a, uint8_t(v), user);
    linear_write8(a + 1, uint8_t(v >> 8), user);
  }
  // The 486's alignment check of n bytes at `a` (a word, dword or qword).
  void alignment_check(uint32_t a, unsigned n, bool write) {
    if ((a & (n - 1)) && (eflags_high & kAcHigh) && (sys.cr0 & kAM) && cpl() == 3) [[unlikely]]
      misaligned(a, n, write);
  }
  [[noreturn]] void misaligned(uint32_t a, unsigned n, bool write);
  uint8_t protected_read8(int sreg, uint32_t off) { return linear_read8(checked(sreg, off, 1, false), cpl() == 3); }
  uint16_t protected_read16(int sreg, uint32_t off) {
    const uint32_t a = checked(sreg, off, 2, false);
    alignment_check(a, 2, false);
    return linear_read16(a, cpl() == 3);
  }
  void protected_write8(int sreg, uint32_t off, uint8_t v) { linear_write8(checked(sreg, off, 1, true), v, cpl() == 3); }
  void protected_write16(int sreg, uint32_t off, uint16_t v) {
    const uint32_t a = checked(sreg, off, 2, true);
    alignment_check(a, 2, true);
    linear_write16(a, v, cpl() == 3);
  }
  uint32_t protected_read32(int sreg, uint32_t off) {
    const uint32_t a = checked(sreg, off, 4, false);
    alignment_check(a, 4, false);
    const uint16_t low = linear_read16(a, cpl() == 3);
    return low | uint32_t(linear_read16(a + 2, cpl() == 3)) << 16;
  }
  void protected_write32(int sreg, uint32_t off, uint32_t v) {
    const uint32_t a = checked(sreg, off, 4, true);
    alignment_check(a, 4, true);
    translate_store(a, 4, cpl() == 3);
    linear_write16(a, uint16_t(v), cpl() == 3);
    linear_write16(a + 2, uint16_t(v >> 16), cpl() == 3);
  }
  // A byte of code at CS:off; protected mode checks the limit and that CS may be executed.
  uint8_t code_read8(uint32_t off) { return protected_mode() ? fetch_protected(off) : ram[at(CS, uint16_t(off))]; }
  uint8_t fetch_protected(uint32_t off);

  // Memory by segment value and offset; a word at offset FFFFh wraps to offset 0.
  // The address mask follows the A20 line; only native code (a callback, a port
  // write) can move it, and both refresh it.
  void refresh_mask() {
    mask = mem.a20() ? 0x1FFFFF : 0xFFFFF;
    code_sync();
    native_ran();
  }
  void native_ran() {
    ++epoch;
    ++native_epoch;
  }
  // Real-mode addresses go to RAM through the memory map: by a segment value
  // as real mode reads it (interrupt frames, native code), and by a segment
  // register through its cache. Both give the offset into ram; its low 12
  // bits are the address's, so a word whose first byte ends a page
  // (page_end) takes its second byte through the map on its own.
  CPU_INLINE uint32_t mapped(uint32_t a) const { return a + bias[a >> 12]; }
  CPU_INLINE static bool page_end(uint32_t a) { return (a & 0xFFF) == 0xFFF; }
  CPU_INLINE uint32_t at_segment(uint16_t seg, uint16_t off) const { return mapped(((uint32_t(seg) << 4) + off) & mask); }
  CPU_INLINE uint32_t at(int sreg, uint16_t off) const {
    if (place[sreg] >= 0) [[likely]]
      return uint32_t(place[sreg]) + off;
    const uint32_t a = seg[sreg].base + off;
    return mapped(a <= mask ? a : beyond_mask(a));
  }
  // A cache base beyond the address mask (CS's after reset) wraps at it,
  // but for the ROM's alias at the top of the address bus: that is the ROM.
  uint32_t beyond_mask(uint32_t a) const { return a >= rom_alias() ? 0xF0000 | (a & 0xFFFF) : a & mask; }
  // Where each segment's base lies in RAM when all of the segment lies
  // there in one piece below the address mask, else -1 (its addresses go
  // through the map one by one). Real mode reads it: found again when a
  // segment register is loaded and by code_sync(), which runs whenever the
  // mode, the mask or the map may have moved.
  int64_t place[6] = {-1, -1, -1, -1, -1, -1};
  // The n bytes (n >= 1) at sreg:off when they lie in one piece of RAM,
  // wrapping neither at the end of the segment nor at the mask, else null.
  CPU_INLINE uint8_t* span(int sreg, uint16_t off, uint32_t n) const {
    if (off + n > 0x10000) return nullptr;
    if (place[sreg] >= 0) [[likely]]  // the whole segment lies in one piece
      return ram + place[sreg] + off;
    const uint32_t a = seg[sreg].base + off;
    if (a + n > mask + 1 || !mem.contiguous(a, n)) return nullptr;
    return ram + mapped(a);
  }
  void locate(int sreg) {
    const uint32_t base = seg[sreg].base;
    const bool whole = base + 0xFFFF <= mask && mem.contiguous(base, 0x10000);
    place[sreg] = whole ? int64_t(mapped(base)) : -1;
  }
  CPU_INLINE uint8_t rd8(uint16_t seg, uint16_t off) const { return ram[at_segment(seg, off)]; }
  CPU_INLINE void wr8(uint16_t seg, uint16_t off, uint8_t v) {
    const uint32_t a = at_segment(seg, off);
    ram[a] = v;
    if (marked(a)) [[unlikely]] wrote_code(a);
  }
  CPU_INLINE bool marked(uint32_t a) const { return code_map[a] == map_generation; }
  // A store of n bytes at `a` hit decoded code.
  void wrote_code(uint32_t a, uint32_t n = 1) {
    ++epoch;
    for (uint32_t p = a >> kPageShift; p <= (a + n - 1) >> kPageShift; ++p) ++page_writes[p];
    code_written = true;
    uint8_t& hits = code_writes[a / kWritePage];
    if (hits == 0) {
      counted.push_back(a / kWritePage);
      hit[a / kWritePage * 2] = hit[a / kWritePage * 2 + 1] = 0;
    }
    bool fresh = false;
    for (uint32_t i = a; i < a + n; ++i) {
      fresh |= !(hit[i >> 3] & (1 << (i & 7)));
      hit[i >> 3] |= uint8_t(1 << (i & 7));
    }
    const bool was = hits >= kRewritten;
    if (hits < 255) ++hits;
    // Newly rewritten, or a store hit a byte of rewritten code that an instruction marks.
    if (hits >= kRewritten && (!was || fresh)) remap();
  }
  bool rewritten(uint32_t a) const { return code_writes[a / kWritePage] >= kRewritten; }
  bool was_hit(uint32_t a, unsigned n) const {
    for (uint32_t i = a; i < a + n; ++i)
      if (hit[i >> 3] & (1 << (i & 7))) return true;
    return false;
  }
  // Whether the instruction of n bytes at `a` checks its own bytes.
  bool rewritten(uint32_t a, unsigned n) const { return (rewritten(a) || rewritten(a + n - 1)) && was_hit(a, n); }
  void forget_code_writes() {
    size_t kept = 0;
    for (uint32_t i : counted)
      if ((code_writes[i] >>= 1) != 0) counted[kept++] = i;
    counted.resize(kept);
  }
  // Code has turned out to be rewritten: every block is decoded again, so
  // that its instructions there check themselves and leave their bytes unmarked.
  void remap();
  void forget_blocks();
  CPU_INLINE uint16_t rd16(uint16_t seg, uint16_t off) const {
    const uint32_t a = at_segment(seg, off);
    if (off != 0xFFFF && !page_end(a)) [[likely]]
      return uint16_t(ram[a] | (ram[a + 1] << 8));
    return uint16_t(ram[a] | (rd8(seg, uint16_t(off + 1)) << 8));
  }
  CPU_INLINE void wr16(uint16_t seg, uint16_t off, uint16_t v) {
    const uint32_t a = at_segment(seg, off);
    if (off != 0xFFFF && !page_end(a)) [[likely]] {
      ram[a] = uint8_t(v);
      ram[a + 1] = uint8_t(v >> 8);
      if (marked(a) | marked(a + 1)) [[unlikely]] wrote_code(a, 2);
    } else {
      wr8(seg, off, uint8_t(v));
      wr8(seg, uint16_t(off + 1), uint8_t(v >> 8));
    }
  }

  // The memory of instructions, through a segment register: a word at offset
  // FFFFh wraps to offset 0 on the 8086 and raises #GP on later models.
  // Offsets are 32 bits wide in protected mode; real mode takes their low 16.
  CPU_INLINE uint8_t read8(int sreg, uint32_t offset) {
    if (protected_mode()) [[unlikely]]
      return protected_read8(sreg, offset);
    return ram[at(sreg, uint16_t(offset))];
  }
  CPU_INLINE uint16_t read16(int sreg, uint32_t offset) {
    if (protected_mode()) [[unlikely]]
      return protected_read16(sreg, offset);
    const uint16_t off = uint16_t(offset);
    const uint32_t a = at(sreg, off);
    if (off != 0xFFFF && !page_end(a)) [[likely]]
      return uint16_t(ram[a] | (ram[a + 1] << 8));
    if (off == 0xFFFF && limits) throw Fault{kGeneralProtection};
    return uint16_t(ram[a] | (read8(sreg, uint16_t(off + 1)) << 8));
  }
  CPU_INLINE void write8(int sreg, uint32_t offset, uint8_t v) {
    if (protected_mode()) [[unlikely]]
      return protected_write8(sreg, offset, v);
    store8(at(sreg, uint16_t(offset)), v);
  }
  CPU_INLINE void write16(int sreg, uint32_t offset, uint16_t v) {
    if (protected_mode()) [[unlikely]]
      return protected_write16(sreg, offset, v);
    const uint16_t off = uint16_t(offset);
    const uint32_t a = at(sreg, off);
    if (off != 0xFFFF && !page_end(a)) [[likely]] {
      ram[a] = uint8_t(v);
      ram[a + 1] = uint8_t(v >> 8);
      if (marked(a) | marked(a + 1)) [[unlikely]] wrote_code(a, 2);
    } else {
      if (off == 0xFFFF && limits) throw Fault{kGeneralProtection};
      write8(sreg, off, uint8_t(v));
      write8(sreg, uint16_t(off + 1), uint8_t(v >> 8));
    }
  }
  CPU_INLINE void store8(uint32_t a, uint8_t v) {
    ram[a] = v;
    if (marked(a)) [[unlikely]] wrote_code(a);
  }

  // The one way into a segment register. Instruction bytes come straight
  // from the code segment when it lies whole below the address mask, in one
  // piece of RAM, and is where real mode puts it (blocks are keyed by CS:IP).
  CPU_INLINE void load_segment(int i, uint16_t v) {
    if (protected_mode()) [[unlikely]]
      return load_protected(i, v);
    s[i] = v;
    seg[i] = real_mode_descriptor(v, seg[i]);
    locate(i);
    if (i == CS) code_from_cs();
  }
  void set_cs(uint16_t v) { load_segment(CS, v); }
  void code_sync() {
    for (int i = 0; i < 6; ++i) locate(i);
    code_from_cs();
  }
  void code_from_cs() {
    const bool keyed = seg[CS].base == uint32_t(s[CS]) << 4;  // blocks are keyed by CS:IP
    code = !protected_mode() && keyed && place[CS] >= 0 ? ram + place[CS] : nullptr;
  }
  // Protected mode fetches by EIP (a 16-bit code segment's limit ends it);
  // real mode's IP wraps.
  CPU_INLINE uint8_t fetch8() {
    if (code) [[likely]]
      return code[ip++];
    return protected_mode() ? fetch_protected(eip++) : ram[at(CS, ip++)];
  }
  CPU_INLINE uint16_t fetch16() {
    if (code && ip != 0xFFFF) [[likely]] {
      const uint16_t v = uint16_t(code[ip] | (code[ip + 1] << 8));
      ip += 2;
      return v;
    }
    const uint8_t low = fetch8();
    return uint16_t(low | fetch8() << 8);
  }
  uint32_t fetch32() {
    const uint16_t low = fetch16();
    return low | uint32_t(fetch16()) << 16;
  }
  // The 32-bit code segment of protected mode (CS.D): operands and addresses
  // are 32 bits wide unless 66h or 67h says otherwise.
  bool code32() const { return protected_mode() && (seg[CS].flags & kBig); }

  // The stack: ESP on a 32-bit stack segment (SS.B in protected mode), SP on
  // any other, whose pointer wraps at 64 KiB and leaves ESP's high word alone.
  CPU_INLINE bool stack32() const { return protected_mode() && (seg[SS].flags & kBig); }
  CPU_INLINE uint32_t stack_mask() const { return stack32() ? 0xFFFFFFFF : 0xFFFF; }
  // The stack pointer moved by `by` bytes, as an offset into SS.
  CPU_INLINE uint32_t stack_at(int32_t by) const { return (r[SP].e + by) & stack_mask(); }
  CPU_INLINE void set_stack(uint32_t sp) {
    if (stack32()) r[SP].e = sp;
    else r[SP].x = uint16_t(sp);
  }
  CPU_INLINE void push(uint16_t v) {
    if (stack32()) [[unlikely]] {
      write16(SS, r[SP].e - 2, v);
      r[SP].e -= 2;
      return;
    }
    r[SP].x -= 2;
    write16(SS, r[SP].x, v);
  }
  CPU_INLINE uint16_t pop() {
    if (stack32()) [[unlikely]] {
      const uint16_t v = read16(SS, r[SP].e);
      r[SP].e += 2;
      return v;
    }
    uint16_t v = read16(SS, r[SP].x);
    r[SP].x += 2;
    return v;
  }
  // The frames of interrupts and native calls, which wrap at the segment's end.
  void push_frame(uint16_t v) {
    r[SP].x -= 2;
    wr16(s[SS], r[SP].x, v);
  }

  // ModR/M: a register operand, or the effective address in ea_seg:ea_off.
  CPU_INLINE void decode(uint8_t m) {
    modrm = m;
    if (m >= 0xC0) {
      if (locked) invalid();  // LOCK needs a memory operand
      return;
    }
    if (addr32) [[unlikely]]
      return decode32(m);
    uint16_t off;
    uint8_t seg = DS;
    switch (m & 7) {
      case 0: off = uint16_t(r[BX].x + r[SI].x); break;
      case 1: off = uint16_t(r[BX].x + r[DI].x); break;
      case 2: off = uint16_t(r[BP].x + r[SI].x); seg = SS; break;
      case 3: off = uint16_t(r[BP].x + r[DI].x); seg = SS; break;
      case 4: off = r[SI].x; break;
      case 5: off = r[DI].x; break;
      case 6:
        if (m < 0x40) off = fetch16();
        else off = r[BP].x, seg = SS;
        break;
      default: off = r[BX].x; break;
    }
    if ((m & 0xC0) == 0x40) off = uint16_t(off + int8_t(fetch8()));
    else if ((m & 0xC0) == 0x80) off = uint16_t(off + fetch16());
    ea_off = off;
    ea_off32 = off;
    ea_seg = uint8_t(seg_override >= 0 ? seg_override : seg);
  }
  void decode32(uint8_t m);  // the 32-bit forms, with SIB (addressing.cpp)
  // An access through a 32-bit address beyond the segment's limit: #SS for
  // the stack segment, #GP for the others.
  void beyond_limit() const { throw Fault{ea_seg == SS ? kStackFault : kGeneralProtection}; }
  int reg() const { return (modrm >> 3) & 7; }
  bool is_reg() const { return modrm >= 0xC0; }

  CPU_INLINE uint8_t rm8() {
    if (is_reg()) return r8(modrm & 7);
    if (ea_beyond) [[unlikely]] beyond_limit();
    return read8(ea_seg, ea_off32);
  }
  CPU_INLINE uint16_t rm16() {
    if (is_reg()) return r[modrm & 7].x;
    if (ea_beyond) [[unlikely]] beyond_limit();
    return read16(ea_seg, ea_off32);
  }
  CPU_INLINE void set_rm8(uint8_t v) {
    if (is_reg()) return void(r8(modrm & 7) = v);
    if (ea_beyond) [[unlikely]] beyond_limit();
    write8(ea_seg, ea_off32, v);
  }
  CPU_INLINE void set_rm16(uint16_t v) {
    if (is_reg()) return void(r[modrm & 7].x = v);
    if (ea_beyond) [[unlikely]] beyond_limit();
    write16(ea_seg, ea_off32, v);
  }
  // The word after the operand (far pointers, BOUND limits).
  uint16_t rm16_next() { return read16(ea_seg, operand_next(2, 2)); }
  // The offset `by` bytes after the memory operand, of a part `bytes` long:
  // protected mode checks it when it is accessed, real mode's 32-bit
  // addresses here, 16-bit ones wrap.
  uint32_t operand_next(unsigned by, unsigned bytes) {
    if (protected_mode()) return ea_off32 + by;
    if (addr32 && ea_off32 + by + bytes - 1 > 0xFFFF) [[unlikely]] beyond_limit();
    return uint16_t(ea_off + by);
  }

  // The segment register of a string source or XLAT: DS unless overridden.
  int data_seg() const { return seg_override >= 0 ? seg_override : DS; }

  // Interrupts and exceptions (interrupts.cpp): INT n, INT3 and INTO, and
  // the events from outside (the trap flag, the PC's interrupts).
  void interrupt(uint8_t n);
  void external_interrupt(uint8_t n);
  void deliver_protected(uint8_t n, int32_t error, Source source);
  void shutdown();
  // Raises the exception that `fault` is, for the instruction at ip_start.
  void raise(const Fault& fault);

  // A frame of several stack words that would put one at offset FFFFh (only
  // an odd SP can) raises #GP before any of them moves: the multi-word pushes
  // and pops check the room first.
  void stack_room(unsigned push_words) const {
    if ((r[SP].x & 1) && r[SP].x < 2 * push_words && limits && !stack32()) throw Fault{kGeneralProtection};
  }
  void stack_held(unsigned pop_words) const {
    if ((r[SP].x & 1) && r[SP].x >= 0x10000 - 2 * pop_words && limits && !stack32()) throw Fault{kGeneralProtection};
  }

  CPU_INLINE bool condition(int c) const {
    bool v;
    switch ((c >> 1) & 7) {
      case 0: v = f.of(); break;
      case 1: v = f.cf(); break;
      case 2: v = f.zf(); break;
      case 3: v = f.cf() || f.zf(); break;
      case 4: v = f.sf(); break;
      case 5: v = f.pf(); break;
      case 6: v = f.sf() != f.of(); break;
      default: v = f.zf() || (f.sf() != f.of()); break;
    }
    return v ^ (c & 1);
  }

  uint8_t in8(uint16_t port) {
    if (protected_mode()) [[unlikely]]
      io_check(port, 1);
    if (bare) return bare_ports ? bare_ports->in(port) : 0xFF;
    native_ran();  // the device
    return bus.port_in(port);
  }
  uint16_t in16(uint16_t port) {
    if (protected_mode()) [[unlikely]]
      io_check(port, 2);
    return uint16_t(in8(port) | (in8(uint16_t(port + 1)) << 8)); }
  void out8(uint16_t port, uint8_t v) {
    if (protected_mode()) [[unlikely]]
      io_check(port, 1);
    if (bare) {
      if (bare_ports) bare_ports->out(port, v);
      return;
    }
    bus.port_out(port, v);
    refresh_mask();
  }
  void out16(uint16_t port, uint16_t v) {
    if (protected_mode()) [[unlikely]]
      io_check(port, 2);
    out8(port, uint8_t(v));
    out8(uint16_t(port + 1), uint8_t(v >> 8));
  }
  uint32_t in32(uint16_t port) {
    if (protected_mode()) [[unlikely]]
      io_check(port, 4);
    const uint16_t low = in16(port);
    return low | uint32_t(in16(uint16_t(port + 2))) << 16;
  }
  void out32(uint16_t port, uint32_t v) {
    if (protected_mode()) [[unlikely]]
      io_check(port, 4);
    out16(port, uint16_t(v));
    out16(uint16_t(port + 2), uint16_t(v >> 16));
  }

  Regs regs() const;
  void set_regs(const Regs& x);
};

}  // namespace machine
