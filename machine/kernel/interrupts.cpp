// The kernel's own interrupt handlers and the raising of INT 23h and INT 24h.
#include "machine/kernel/kernel.h"

#include <cstdio>
#include <cstring>

#include "machine/bios/pc.h"
#include "machine/kernel/exec.h"

namespace machine {

namespace {

// Crit-error AH bits: which answers the caller accepts.
constexpr uint8_t kAllowFail = 0x08, kAllowRetry = 0x10, kAllowIgnore = 0x20;

// DOS turns answers that are not allowed into the next harsher one.
CritAction enforce(uint8_t answer, uint8_t allowed) {
  if (answer == 0 && !(allowed & kAllowIgnore)) answer = 3;
  if (answer == 1 && !(allowed & kAllowRetry)) answer = 3;
  if (answer == 3 && !(allowed & kAllowFail)) answer = 2;
  if (answer > 3) answer = 2;
  return CritAction(answer);
}

// A byte in kernel memory that programs read, one higher while this lives.
struct CountedByte {
  Memory& mem;
  FarPtr at;
  CountedByte(Memory& m, FarPtr p) : mem(m), at(p) { mem.wb(at.seg, at.off, uint8_t(mem.rb(at.seg, at.off) + 1)); }
  ~CountedByte() { mem.wb(at.seg, at.off, uint8_t(mem.rb(at.seg, at.off) - 1)); }
};
// DOS calls that leave PSP:2Eh alone: the break flag and the current PSP,
// which a debugger calls between its child's start and its end.
bool keeps_saved_stack(uint8_t function) {
  return function == 0x33 || function == 0x50 || function == 0x51 || function == 0x62;
}

// A program that fails a CPU exception ends with this code.
constexpr uint8_t kExceptionExitCode = 0xFF;

struct BusyFlag {
  bool& f;
  explicit BusyFlag(bool& b) : f(b) { f = true; }
  ~BusyFlag() { f = false; }
};

}  // namespace

void Kernel::install_defaults() {
  m_.set_vector(0x20, m_.add_native([this](Regs&) { terminate(0, EndKind::Normal); }));
  m_.set_vector(0x21, m_.add_native([this](Regs& r) {
    if (r.ss != 0 && !keeps_saved_stack(r.ah())) exec_->save_caller_frame(r);
    int21(r);
  }));
  // CPU exceptions that DOS programs meet: a message, then the program ends.
  // The 286 restarts the instruction that faulted, so returning is no way out.
  m_.set_vector(0x00, m_.add_native([this](Regs&) { end_on_exception("Divide overflow\r\n"); }));
  m_.set_vector(0x06, m_.add_native([this](Regs& r) {
    char text[48];
    snprintf(text, sizeof text, "Invalid opcode at %04X:%04X\r\n", r.cs, r.ip);
    end_on_exception(text);
  }));
  // INT 0Dh is IRQ 5's vector in real mode and the 286's general protection
  // fault (a word at offset FFFFh, an instruction over ten bytes), which
  // restarts its instruction: returning would fault again for ever. It was
  // the processor's unless IRQ 5 is in service at the PIC or a program asked
  // for it with INT 0Dh (the frame then points behind CD 0D).
  m_.set_vector(0x0D, m_.add_native([this](Regs& r) {
    if (irq_in_service(5)) return;
    if (mem().rb(r.cs, uint16_t(r.ip - 2)) == 0xCD && mem().rb(r.cs, uint16_t(r.ip - 1)) == 0x0D) return;
    char text[64];
    snprintf(text, sizeof text, "General protection fault at %04X:%04X\r\n", r.cs, r.ip);
    end_on_exception(text);
  }));
  // Where the first process goes when it ends and nobody took over: power off.
  default_int22_ = m_.add_native([this](Regs&) { m_.power_off(); });
  m_.set_vector(0x22, default_int22_);
  // Default Ctrl-C: end the process. Default critical error: fail the call.
  m_.set_vector(0x23, m_.add_native([](Regs& r) { r.set_flag(CF, true); }));
  m_.set_vector(0x24, m_.add_native([](Regs& r) { r.set_al(uint8_t(CritAction::Fail)); }));
}

// The in-service register of the master PIC, read as a handler does (OCW3
// "read ISR", then back to reading requests).
bool Kernel::irq_in_service(int line) {
  m_.pc().port_out(0x20, 0x0B);
  const uint8_t isr = m_.pc().port_in(0x20);
  m_.pc().port_out(0x20, 0x0A);
  return isr & (1 << line);
}

void Kernel::end_on_exception(const char* message) {
  m_.pc().console_out(reinterpret_cast<const uint8_t*>(message), strlen(message));
  terminate(kExceptionExitCode, EndKind::Normal);
}

Regs Kernel::handler_regs() const {
  Regs r = caller_ ? *caller_ : Regs{};
  if (r.ss == 0) {
    r.ss = handler_stack_.seg;
    r.sp = handler_stack_.off;
  }
  r.flags = uint16_t((r.flags & ~(CF | TF)) | IF);
  return r;
}

void Kernel::ctrl_c() {
  Regs r = handler_regs();
  m_.interrupt(0x23, r);
  if (r.carry()) terminate(0, EndKind::CtrlC);
}

CritAction Kernel::critical_error(uint8_t ah, uint8_t drive, uint8_t code, FarPtr device_header) {
  CritAction answer;
  if (in_crit_) {  // an error inside the handler itself is failed at once
    answer = enforce(uint8_t(CritAction::Fail), ah);
  } else {
    BusyFlag busy(in_crit_);
    CountedByte flag(mem(), dos_flags_);
    Regs r = handler_regs();
    r.ax = uint16_t(ah << 8 | drive);
    r.di = code;
    r.bp = device_header.seg;
    r.si = device_header.off;
    m_.interrupt(0x24, r);
    answer = enforce(r.al(), ah);
  }
  if (answer == CritAction::Abort) terminate(0, EndKind::CriticalError);
  return answer;
}

}  // namespace machine
