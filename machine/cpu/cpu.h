// The CPU: an 8086, or an 80286 in real mode, running code in machine memory.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "machine/cpu/model.h"
#include "machine/cpu/regs.h"
#include "machine/machine.h"

namespace machine {

struct Core;
class Coprocessor;

// The I/O ports of a bare CPU: a test harness's devices.
struct BarePorts {
  virtual ~BarePorts() = default;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
};

struct Regs32 {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
  uint32_t eip = 0, eflags = 0x0002;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;
  uint32_t cr0 = 0;  // real mode: PE clear
};

// The tables and the first state of protected mode entered from native code.
struct ProtectedSetup {
  uint32_t gdt_base = 0, idt_base = 0;
  uint16_t gdt_limit = 0, idt_limit = 0;
  uint16_t ldt = 0;  // its descriptor's selector in the GDT
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, flags = 0x0002;
  uint32_t ip = 0, sp = 0;  // EIP and ESP
  bool wide = false;  // call_protected: a 32-bit client's (an IRETD frame)
};

// Why run() returned.
enum class Stop { Budget, Halted, Requested, PoweredOff };

class Cpu {
 public:
  explicit Cpu(Machine& m, Model model = Model::i80286);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  Model model() const;
  void set_model(Model model);

  Regs regs() const;
  // Loads every register; a halted CPU starts again from the new state.
  void set_regs(const Regs& r);
  // The whole state of a 32-bit model (the 386): EAX..EDI, EIP, EFLAGS, all
  // six segment registers and CR0. On a 16-bit model the upper halves read 0.
  Regs32 regs32() const;
  void set_regs32(const Regs32& r);
  // The state reset leaves: every register 0 but CS:EIP F000:FFF0, EFLAGS 2,
  // EDX `signature` and CR0 `cr0` (on the 386 and later). On the 286 and
  // later CS's cache holds the base of the ROM's alias at the top of the
  // address space, until the first far transfer loads CS the real-mode way.
  void reset(uint32_t signature, uint32_t cr0);
  // EAX..EDI alone (a 16-bit model keeps them as they are): for native code
  // that hands back 32-bit values, its 16-bit registers loaded after this.
  void set_gprs32(const Regs32& r);
  // Instructions executed since power-on (a REP string instruction counts once).
  uint64_t instructions() const;
  bool halted() const;

  // Runs until `budget` instructions are spent, a HLT, a stop request or power-off.
  // A halted CPU resumes when an external interrupt arrives.
  Stop run(uint64_t budget);
  // A CPU halted with interrupts on waits for the next external interrupt:
  // machine time moves on to the next timer tick (real time sleeps until then).
  // With interrupts off nothing can wake it: it waits a moment, the front end
  // looking at the host meanwhile, so that the caller's loop sees a power-off.
  void idle();
  // Makes the innermost run() (and call()) return at the next instruction boundary.
  // Safe from a signal handler or another thread.
  void request_stop();

  // Detached from the PC: no external interrupt arrives, and ports go to
  // `ports` or, without it, read FFh and take writes nowhere (for running
  // test vectors and test ROMs).
  void set_bare(bool on, BarePorts* ports = nullptr);
  // The numeric coprocessor that takes D8h-DFh and WAIT (none: a PC without one).
  void set_coprocessor(Coprocessor* unit);
  // Runs every instruction from its bytes, without the decoded blocks (to hold
  // the two paths against each other).
  void set_decoded(bool on);

  // Runs `target` as if reached by INT from the state `r` and returns when it
  // IRETs back, with `r` updated (the machine's run_far). Also returns on a stop
  // request, on power-off, or when the CPU halts with interrupts off.
  void call(FarPtr target, Regs& r);

  // A DPMI host's hold on the processor (machine/dpmi). enter_protected makes
  // protected mode at CPL 0 with the given tables and registers (a fault of
  // a segment load throws it); leave_protected goes back to real mode with
  // the state r. in_real_mode runs fn (a native service reached from
  // protected mode) in real mode and puts the protected-mode state back; a
  // program's end that unwinds through it leaves the CPU in real mode.
  bool protected_mode() const;
  void enter_protected(const ProtectedSetup& p);
  void leave_protected(const Regs& r);
  void in_real_mode(const std::function<void()>& fn);
  // Runs protected-mode code from native code as call() runs real-mode code:
  // the state is kept, p entered with r's general registers and an IRET frame
  // to the return stub through return_cs (a code selector based at F0000h) on
  // its stack, run until it returns there, and the state put back; r gets the
  // registers (selectors) it returned with. `high` (when given) carries the
  // upper halves of EAX..EBP in and out; p.wide makes the frame an IRETD one.
  void call_protected(const ProtectedSetup& p, uint16_t return_cs, Regs& r, Regs32* high = nullptr);
  // CR0's MP and EM (the MSW's on a 286): a client that emulates the coprocessor.
  void set_coprocessor_control(bool mp, bool em);

 private:
  std::unique_ptr<Core> core_;
  FarPtr return_addr_;  // the native stub that ends call()
};

}  // namespace machine
