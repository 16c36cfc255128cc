/*
 * Builds the PC from its configuration and routes interrupts between native callbacks and code run
 * on the CPU. Each native callback has a small stub in the ROM segment, so an interrupt vector can
 * point at it like any handler. An interrupt raised by native code reads its vector and goes
 * through chain(), which calls a stub's callback directly and hands other targets to run_far. The
 * machine's clock is kept here too, real or virtual.
 */
#include "machine/machine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "machine/bios/pc.h"
#include "machine/cpu/bus.h"
#include "machine/cpu/cpu.h"
#include "machine/cpu/x87/unit.h"
#include "machine/ems/ems_driver.h"
#include "machine/kernel/kernel.h"
#include "machine/xms/xms_driver.h"
#include "machine/dpmi/dpmi_host.h"

namespace machine {

namespace {
uint64_t steady_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The CPU's way to the PC's ports and interrupt controller.
class PcBus final : public Bus {
 public:
  explicit PcBus(Pc& pc) : pc_(pc) {}
  uint8_t port_in(uint16_t port) override { return pc_.port_in(port); }
  void port_out(uint16_t port, uint8_t value) override { pc_.port_out(port, value); }
  int take_interrupt(bool enabled) override { return pc_.take_interrupt(enabled); }
  void idle(bool enabled) override { pc_.idle(enabled); }

 private:
  // Borrowed: Machine declares bus_ after pc_, so the bus is destroyed first.
  Pc& pc_;
};

}  // namespace

// The size is capped in megabytes before the shift to bytes: 4096 shifted in 32 bits would wrap to
// 0. pool_ reads mem_.size(), so mem_ must stay declared before it.
Machine::Machine(const MachineConfig& config)
    : config_(config),
      mem_(std::min(config.extended_mb, Memory::kMaxExtended >> 20) << 20),
      pool_(Memory::kSize >> 10, mem_.size() >> 10),
      start_us_(steady_us()) {
  mem_.wb(kRomSeg, kIretOff, 0xCF);
  // This must run before the devices and the kernel are built, or it would wipe out the vectors
  // they set.
  for (int n = 0; n < 256; ++n) set_vector(uint8_t(n), {kRomSeg, kIretOff});
  pc_ = std::make_unique<Pc>(*this);
  bus_ = std::make_unique<PcBus>(*pc_);
  kernel_ = std::make_unique<Kernel>(*this);
  cpu_ = std::make_unique<Cpu>(*this, config.cpu);
  if (config.fpu) {
    fpu_ = std::make_unique<x87::Unit>([this](bool nmi) { pc_->coprocessor_error(nmi); });
    cpu_->set_coprocessor(fpu_.get());
  }
  // As CONFIG.SYS would load them; a process that ends leaves what it held.
  if (config.xms) xms_ = std::make_unique<XmsDriver>(*this, pool_);
  if (config.ems) ems_ = std::make_unique<EmsDriver>(*this, pool_);
  if (config.cpu != Model::i8086) dpmi_ = std::make_unique<DpmiHost>(*this);
  // The drivers are optional, hence the null tests at each process end.
  kernel_->on_process_end([this](uint16_t psp) {
    if (dpmi_) dpmi_->process_ended(psp);
    if (xms_) xms_->process_ended(psp);
    if (ems_) ems_->process_ended(psp);
  });
  // Until this is set, chain() treats a target that is not a native stub as a bare IRET.
  run_far = [this](FarPtr target, Regs& r) { cpu_->call(target, r); };
}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them.
Machine::~Machine() = default;

// Each entry takes four bytes, offset first: vector 21h has its offset at 0084h and its segment at
// 0086h.
FarPtr Machine::vector(uint8_t n) const {
  return {mem_.rw(0, uint16_t(n * 4 + 2)), mem_.rw(0, uint16_t(n * 4))};
}

void Machine::set_vector(uint8_t n, FarPtr p) {
  mem_.ww(0, uint16_t(n * 4), p.off);
  mem_.ww(0, uint16_t(n * 4 + 2), p.seg);
}

// The callback's place in natives_ is its number, written low byte first into the stub. Number
// 102h gets its stub at 1000h + 102h * 8 = 1810h, with the bytes FE 38 02 01 CF.
FarPtr Machine::add_native(NativeFn fn) {
  if (natives_.size() >= kMaxStubs) throw std::length_error("too many native callbacks");
  uint16_t index = uint16_t(natives_.size());
  natives_.push_back(std::move(fn));
  uint16_t off = uint16_t(kStubBase + index * kStubSize);
  const uint8_t stub[kStubSize] = {0xFE, 0x38, uint8_t(index & 0xFF), uint8_t(index >> 8),
                                   0xCF, 0x90, 0x90, 0x90};
  mem_.write(kRomSeg, off, stub, sizeof stub);
  return {kRomSeg, off};
}

// Vectors may still point at a dropped stub, so its bytes turn into IRETs. The loop needs the old
// size and so comes before the resize; the freed numbers are given out again by add_native().
void Machine::release_natives(size_t n) {
  for (size_t i = n; i < natives_.size(); ++i) {
    uint16_t off = uint16_t(kStubBase + i * kStubSize);
    for (uint16_t b = 0; b < kStubSize; ++b) mem_.wb(kRomSeg, uint16_t(off + b), 0xCF);
  }
  if (n < natives_.size()) natives_.resize(n);
}

// Only the first byte of a stub counts: offset 1013h is 13h past the base, which is no multiple of
// 8, and gives -1. The bytes in memory must also still match the number.
int Machine::native_at(FarPtr p) const {
  if (p.seg != kRomSeg || p.off < kStubBase) return -1;
  uint16_t rel = uint16_t(p.off - kStubBase);
  if (rel % kStubSize) return -1;
  uint16_t index = rel / kStubSize;
  if (index >= natives_.size()) return -1;
  if (mem_.rb(p.seg, p.off) != 0xFE || mem_.rb(p.seg, uint16_t(p.off + 1)) != 0x38) return -1;
  if (mem_.rw(p.seg, uint16_t(p.off + 2)) != index) return -1;
  return index;
}

void Machine::call_native(int index, Regs& r) {
  if (index < 0 || size_t(index) >= natives_.size()) return;
  natives_[size_t(index)](r);
}

void Machine::interrupt(uint8_t n, Regs& r) { chain(vector(n), r); }

void Machine::chain(FarPtr target, Regs& r) {
  int index = native_at(target);
  // A released stub no longer counts as native, so it takes the second branch and the CPU runs its
  // IRET.
  if (index >= 0) {
    call_native(index, r);
  } else if (run_far && !(target.seg == kRomSeg && target.off == kIretOff)) {
    run_far(target, r);
  }
}

uint64_t Machine::now_us() const {
  return virtual_time_ ? virtual_us_ : steady_us() - start_us_;
}

void Machine::wait_us(uint64_t us) {
  if (virtual_time_) {
    virtual_us_ += us;
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// Keeps now_us() continuous across the switch. Going back to real time at a virtual 5,000,000 puts
// the start that far in the past, so the clock reads on from 5,000,000. The flag changes last
// because now_us() must still read the old clock.
void Machine::set_virtual_time(bool on) {
  if (on == virtual_time_) return;
  if (on) virtual_us_ = now_us();
  else start_us_ = steady_us() - virtual_us_;
  virtual_time_ = on;
}

}  // namespace machine
