#include "machine/cpu/cpu.h"

#include <algorithm>

#include "machine/cpu/core.h"
#include "machine/cpu/segments_internal.h"

namespace machine {

namespace {

// Instructions between checks for stop requests and power-off (a block
// begun before the slice's end runs to its end).
constexpr uint64_t kSlice = 1024;
// Instructions between questions to the PC for an interrupt (it reads the
// clock): a tick comes at most this late, at a cost far below 1%.
constexpr uint64_t kIrqEvery = 4096;

}  // namespace

Regs Core::regs() const {
  Regs x;
  x.ax = r[AX].x, x.bx = r[BX].x, x.cx = r[CX].x, x.dx = r[DX].x;
  x.si = r[SI].x, x.di = r[DI].x, x.bp = r[BP].x, x.sp = r[SP].x;
  x.cs = s[CS], x.ds = s[DS], x.es = s[ES], x.ss = s[SS];
  x.ip = ip;
  x.flags = f.get();
  return x;
}

void Core::set_regs(const Regs& x) {
  r[AX].x = x.ax, r[BX].x = x.bx, r[CX].x = x.cx, r[DX].x = x.dx;
  r[SI].x = x.si, r[DI].x = x.di, r[BP].x = x.bp, r[SP].x = x.sp;
  // Native code handing back a selector that protected mode refuses leaves
  // the register unusable: the program's next use of it faults.
  const auto load = [&](int i, uint16_t v) {
    try {
      load_segment(i, v);
    } catch (const Fault&) {
      s[i] = v;
      seg[i].rights = 0;
    }
  };
  load(DS, x.ds), load(ES, x.es), load(SS, x.ss);
  load(CS, x.cs);
  ip = x.ip;
  set_flags(x.flags);
}

// The stub was entered through an INT frame (IP, CS, flags on the stack). The
// callback sees the interrupted program's registers; what it hands back goes
// into a fresh frame under its SS:SP, which the stub's IRET then pops.
void Core::native(int index) {
  slice_end = 0;
  if (index == return_stub) {
    returned = true;
    return;
  }
  if (protected_mode()) return native_protected(index);
  const uint16_t sp = r[SP].x;
  Regs x = regs();
  x.ip = rd16(s[SS], sp);
  x.cs = rd16(s[SS], uint16_t(sp + 2));
  x.flags = rd16(s[SS], uint16_t(sp + 4));
  x.sp = uint16_t(sp + 6);
  const uint16_t stub_cs = s[CS], stub_ip = ip;
  const Flags handler_flags = f;
  m.call_native(index, x);
  refresh_mask();  // it may have written anywhere, or moved the A20 line
  if (protected_mode()) return;  // the callback entered protected mode and set the state itself
  set_regs(x);
  f = handler_flags;
  push_frame(x.flags);
  push_frame(x.cs);
  push_frame(x.ip);
  set_cs(stub_cs);
  ip = stub_ip;
}

// From protected mode (a DPMI host's gate): the frame lies at SS:(E)SP, in
// words, or in dwords through a 32-bit gate to a host code segment with the
// D bit (where the stub's IRET is an IRETD). The callback's registers, DS, ES,
// SS and the frame's IP, CS and FLAGS (their low words) go back. A 16-bit
// frame moves under the callback's SP; a 32-bit one stays at ESP, which the
// callback sets itself, with the upper halves. A callback that left
// protected mode has set the whole state itself.
void Core::native_protected(int index) {
  const bool wide = code32();
  const uint32_t width = wide ? 4 : 2;
  const uint32_t frame = seg[SS].base + stack_at(0);
  Regs x = regs();
  x.ip = linear_read16(frame);
  x.cs = linear_read16(frame + width);
  x.flags = linear_read16(frame + 2 * width);
  x.sp = uint16_t(r[SP].x + 3 * width);
  m.call_native(index, x);
  refresh_mask();
  if (!protected_mode()) return;
  const uint16_t* from[] = {&x.ax, &x.cx, &x.dx, &x.bx, nullptr, &x.bp, &x.si, &x.di};
  for (int i = 0; i < 8; ++i)
    if (from[i]) r[i].x = *from[i];
  for (auto [sreg, v] : {std::pair{DS, x.ds}, std::pair{ES, x.es}, std::pair{SS, x.ss}}) {
    if (s[sreg] == v) continue;
    try {
      load_segment(sreg, v);
    } catch (const Fault&) {
      if (sreg != SS) load_segment(sreg, 0);
    }
  }
  if (wide) {
    const uint32_t to = seg[SS].base + stack_at(0);
    linear_write16(to, x.ip);
    linear_write16(to + 4, x.cs);
    linear_write16(to + 8, x.flags);
    return;
  }
  // A callback that moved SS:SP has the frame put under its new stack pointer.
  r[SP].x = uint16_t(x.sp - 6);
  const uint32_t to = seg[SS].base + r[SP].x;
  linear_write16(to, x.ip);
  linear_write16(to + 2, x.cs);
  linear_write16(to + 4, x.flags);
}

Cpu::Cpu(Machine& m, Model model) : core_(std::make_unique<Core>(m, model)) {
  FarPtr stub = m.add_native([](Regs&) {});
  core_->return_stub = m.native_at(stub);
  return_addr_ = stub;
}

Cpu::~Cpu() = default;

Model Cpu::model() const { return core_->model; }

void Cpu::set_model(Model model) {
  Regs x = core_->regs();
  core_->set_model(model);
  core_->set_regs(x);
}

Regs Cpu::regs() const { return core_->regs(); }

Regs32 Cpu::regs32() const {
  const Core& c = *core_;
  Regs32 x;
  x.eax = c.r[AX].e, x.ebx = c.r[BX].e, x.ecx = c.r[CX].e, x.edx = c.r[DX].e;
  x.esi = c.r[SI].e, x.edi = c.r[DI].e, x.ebp = c.r[BP].e, x.esp = c.r[SP].e;
  x.eip = c.eip;
  x.eflags = uint32_t(c.eflags_high) << 16 | c.f.get();
  x.cs = c.s[CS], x.ds = c.s[DS], x.es = c.s[ES], x.ss = c.s[SS], x.fs = c.s[FS], x.gs = c.s[GS];
  x.cr0 = c.sys.cr0;
  return x;
}

void Cpu::set_regs32(const Regs32& x) {
  Core& c = *core_;
  Regs r;
  r.ax = uint16_t(x.eax), r.bx = uint16_t(x.ebx), r.cx = uint16_t(x.ecx), r.dx = uint16_t(x.edx);
  r.si = uint16_t(x.esi), r.di = uint16_t(x.edi), r.bp = uint16_t(x.ebp), r.sp = uint16_t(x.esp);
  r.cs = x.cs, r.ds = x.ds, r.es = x.es, r.ss = x.ss;
  r.ip = uint16_t(x.eip);
  r.flags = uint16_t(x.eflags);
  set_regs(r);
  if (!traits(c.model).ops386) return;
  c.r[AX].e = x.eax, c.r[BX].e = x.ebx, c.r[CX].e = x.ecx, c.r[DX].e = x.edx;
  c.r[SI].e = x.esi, c.r[DI].e = x.edi, c.r[BP].e = x.ebp, c.r[SP].e = x.esp;
  c.load_segment(FS, x.fs), c.load_segment(GS, x.gs);
  c.sys.cr0 = x.cr0 & ~uint32_t(kPE);  // real mode only, so far
  c.eip = x.eip;
  c.eflags_high = uint16_t(x.eflags >> 16);
}
void Cpu::reset(uint32_t signature, uint32_t cr0) {
  Regs32 r;
  r.cs = 0xF000, r.eip = 0xFFF0, r.edx = signature, r.cr0 = cr0;
  set_regs32(r);
  Core& c = *core_;
  if (c.model == Model::i8086) return;
  c.seg[CS].base = c.rom_alias();
  c.code_sync();
}
void Cpu::set_gprs32(const Regs32& x) {
  Core& c = *core_;
  if (!traits(c.model).ops386) return;
  c.r[AX].e = x.eax, c.r[BX].e = x.ebx, c.r[CX].e = x.ecx, c.r[DX].e = x.edx;
  c.r[SI].e = x.esi, c.r[DI].e = x.edi, c.r[BP].e = x.ebp, c.r[SP].e = x.esp;
}
void Cpu::set_regs(const Regs& r) {
  core_->set_regs(r);
  core_->halted = false;
}
void Cpu::set_bare(bool on, BarePorts* ports) {
  core_->bare = on;
  core_->bare_ports = ports;
}
void Cpu::set_coprocessor(Coprocessor* unit) { core_->coprocessor = unit; }
void Cpu::set_decoded(bool on) {
  core_->decoded_path = on;
  core_->forget_blocks();
}
uint64_t Cpu::instructions() const { return core_->icount; }
bool Cpu::halted() const { return core_->halted; }
void Cpu::idle() {
  Core& c = *core_;
  if (!c.halted) return;
  if (!c.bare) c.bus.idle(c.f.has(IF));
  else c.m.wait_us(1000);  // only a power-off or a stop request ends this
}
void Cpu::request_stop() { core_->stop.store(true, std::memory_order_relaxed); }

Stop Cpu::run(uint64_t budget) {
  Core& c = *core_;
  const uint64_t end = c.icount + std::min(budget, UINT64_MAX - c.icount);
  c.returned = false;
  c.refresh_mask();  // native code may have written anywhere since the last run
  for (;;) {
    if (c.m.powered_off()) return Stop::PoweredOff;
    if (c.stop.load(std::memory_order_relaxed)) {
      c.stop.store(false, std::memory_order_relaxed);
      return Stop::Requested;
    }
    if (c.returned) return Stop::Requested;
    if (c.icount >= end) return Stop::Budget;
    if (!c.inhibit) {
      if (c.trap_pending) {
        c.trap_pending = false;
        c.external_interrupt(1);
      }
      // Asked with interrupts off too: the PC looks at the host now and then,
      // so that the host key and signals end any program.
      if (!c.bare && (c.halted || c.icount >= c.irq_check_at)) {
        c.irq_check_at = c.icount + kIrqEvery;
        int n = c.bus.take_interrupt(c.f.has(IF));
        c.native_ran();  // the devices
        if (n >= 0) c.external_interrupt(uint8_t(n));
      }
    }
    if (c.halted) return Stop::Halted;
    const bool step = c.inhibit || c.f.has(TF);
    const bool trap = c.f.has(TF);
    c.inhibit = false;
    // A block begun before the slice's end fits before the run's; the last
    // few instructions of a run go a block or an instruction at a time.
    c.run_end = step ? c.icount + 1 : end;
    c.slice_end = step || end - c.icount <= 2 * Block::kMaxOps ? c.icount + 1
                                                              : std::min(c.icount + kSlice, end - Block::kMaxOps);
    switch (c.model) {
      case Model::i8086: c.execute<Model::i8086>(); break;
      case Model::i80286: c.execute<Model::i80286>(); break;
      case Model::i80386: c.execute<Model::i80386>(); break;
      case Model::i80486: c.execute<Model::i80486>(); break;
      case Model::pentium: c.execute<Model::pentium>(); break;
    }
    if (trap && !c.inhibit) c.trap_pending = true;
  }
}

void Cpu::call(FarPtr target, Regs& r) {
  Core& c = *core_;
  // The interrupted state comes back on every way out, an unwinding power-off included.
  struct Saved {
    Core& c;
    const Regs regs = c.regs();
    const bool halted = c.halted, inhibit = c.inhibit, trap = c.trap_pending;
    const uint64_t slice_end = c.slice_end, run_end = c.run_end;
    ~Saved() {
      c.set_regs(regs);
      c.halted = halted, c.inhibit = inhibit, c.trap_pending = trap;
      c.slice_end = slice_end, c.run_end = run_end;
      c.returned = false;
    }
  } saved{c};

  c.set_regs(r);
  c.push_frame(c.f.get());
  c.push_frame(return_addr_.seg);
  c.push_frame(return_addr_.off);
  c.f.put(IF | TF, false);
  c.set_cs(target.seg);
  c.eip = target.off;
  c.halted = c.inhibit = c.trap_pending = false;
  for (;;) {
    Stop why = run(UINT64_MAX);
    if (why == Stop::Requested || why == Stop::PoweredOff) break;
    if (why == Stop::Halted) {
      if (!c.f.has(IF) || c.bare) break;  // nothing can wake it
      idle();
    }
  }
  Regs out = c.regs();
  out.cs = r.cs;
  out.ip = r.ip;
  r = out;
}

}  // namespace machine

namespace machine {

bool Cpu::protected_mode() const { return core_->protected_mode(); }

void Cpu::enter_protected(const ProtectedSetup& p) {
  Core& c = *core_;
  c.sys.gdtr = {p.gdt_base, p.gdt_limit};
  c.sys.idtr = {p.idt_base, p.idt_limit};
  c.sys.cr0 |= kPE;
  c.sys.cpl = 0;
  c.s[CS] = 0;
  RawDescriptor raw;
  if (!c.read_descriptor(p.ldt, raw)) throw std::invalid_argument("no LDT descriptor");
  c.sys.ldtr = p.ldt;
  c.sys.ldt = decode_descriptor(raw);
  c.load_segment(SS, p.ss);
  c.load_segment(DS, p.ds);
  c.load_segment(ES, p.es);
  if (traits(c.model).ops386) c.load_segment(FS, 0), c.load_segment(GS, 0);
  c.enter_code(p.cs, c.code_target(p.cs, false), 0, p.ip);
  c.r[SP].e = p.sp;
  c.set_flags(p.flags);
  c.halted = false;
  c.slice_end = 0;
}

namespace {
void to_real_mode(Core& c) {
  c.sys.cr0 &= ~uint32_t(kPE);
  c.sys.cpl = 0;
  c.sys.gdtr = {0, 0xFFFF};
  c.sys.idtr = {};
  c.sys.ldtr = 0;
  for (int i = 0; i < 6; ++i) {
    c.s[i] = 0;
    c.seg[i] = real_mode_descriptor(0);
  }
  c.eip = 0;
  c.code_sync();
  c.slice_end = 0;
}
}  // namespace

void Cpu::leave_protected(const Regs& r) {
  to_real_mode(*core_);
  set_regs(r);
}

// The whole state of the processor, put back as the keeper goes unless a
// program's end unwinds through it (then the CPU stays where that left it).
struct KeptState {
  Core& c;
  const int unwinding = std::uncaught_exceptions();
  Gpr r[9];
  uint16_t s[6];
  Descriptor seg[6];
  const uint32_t eip = c.eip;
  const uint16_t flags = c.f.get(), high = c.eflags_high;
  const SystemState sys = c.sys;
  const bool halted = c.halted, inhibit = c.inhibit, trap = c.trap_pending;
  const uint64_t slice_end = c.slice_end, run_end = c.run_end;
  explicit KeptState(Core& core) : c(core) {
    for (int i = 0; i < 9; ++i) r[i] = c.r[i];
    for (int i = 0; i < 6; ++i) s[i] = c.s[i], seg[i] = c.seg[i];
  }
  ~KeptState() {
    if (std::uncaught_exceptions() > unwinding) return;
    for (int i = 0; i < 9; ++i) c.r[i] = r[i];
    for (int i = 0; i < 6; ++i) c.s[i] = s[i], c.seg[i] = seg[i];
    c.sys = sys;
    c.eip = eip;
    c.f.set(flags);
    c.eflags_high = high;
    c.code_sync();
    c.halted = halted, c.inhibit = inhibit, c.trap_pending = trap;
    c.slice_end = slice_end, c.run_end = run_end;
    c.returned = false;
  }
};

void Cpu::set_coprocessor_control(bool mp, bool em) {
  uint32_t& cr0 = core_->sys.cr0;
  cr0 = (cr0 & ~uint32_t(kMP | kEM)) | (mp ? uint32_t(kMP) : 0) | (em ? uint32_t(kEM) : 0);
}

void Cpu::in_real_mode(const std::function<void()>& fn) {
  KeptState kept(*core_);
  to_real_mode(*core_);
  fn();
}

void Cpu::call_protected(const ProtectedSetup& p, uint16_t return_cs, Regs& r, Regs32* high) {
  Core& c = *core_;
  KeptState kept(c);
  enter_protected(p);
  Gpr* to[] = {&c.r[AX], &c.r[BX], &c.r[CX], &c.r[DX], &c.r[SI], &c.r[DI], &c.r[BP]};
  const uint16_t low[] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp};
  const uint32_t up[] = {high ? high->eax : 0, high ? high->ebx : 0, high ? high->ecx : 0, high ? high->edx : 0,
                         high ? high->esi : 0, high ? high->edi : 0, high ? high->ebp : 0};
  for (int i = 0; i < 7; ++i) to[i]->e = (up[i] & 0xFFFF0000u) | low[i];
  const uint32_t width = p.wide ? 4 : 2;
  const uint32_t sp = p.sp - 3 * width;
  const uint32_t frame = c.seg[SS].base + (c.seg[SS].flags & kBig ? sp : uint16_t(sp));
  c.linear_write16(frame, return_addr_.off);
  c.linear_write16(frame + width, return_cs);
  c.linear_write16(frame + 2 * width, p.flags);
  if (p.wide) {
    for (uint32_t at : {2u, 6u, 10u}) c.linear_write16(frame + at, 0);
  }
  if (c.seg[SS].flags & kBig) c.r[SP].e = sp;
  else c.r[SP].x = uint16_t(sp);
  c.f.put(IF | TF, false);
  for (;;) {
    Stop why = run(UINT64_MAX);
    if (why == Stop::Requested || why == Stop::PoweredOff) break;
    if (why == Stop::Halted) {
      if (!c.f.has(IF)) break;
      idle();
    }
  }
  r = c.regs();
  if (high) {
    uint32_t* out[] = {&high->eax, &high->ebx, &high->ecx, &high->edx, &high->esi, &high->edi, &high->ebp};
    for (int i = 0; i < 7; ++i) *out[i] = to[i]->e;
  }
}

}  // namespace machine
