// The machine: memory, the PC's devices, the DOS kernel and the CPU, and the
// interrupt mechanism that ties them together.
#pragma once
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "machine/cpu/model.h"
#include "machine/cpu/regs.h"
#include "machine/memory/extended_pool.h"
#include "machine/memory/memory.h"

namespace machine {

class Bus;
class Cpu;
class EmsDriver;
class Kernel;
class Pc;
class XmsDriver;
class DpmiHost;
namespace x87 {
class Unit;
}

// A far address: segment and offset.
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;
  bool operator==(const FarPtr&) const = default;
};

// A native callback receives the interrupted program's registers, flags included,
// and changes them in place; the stub's IRET hands the flags back to the caller.
using NativeFn = std::function<void(Regs&)>;

// What the machine is built with.
struct MachineConfig {
  uint32_t extended_mb = Memory::kDefaultExtended >> 20;  // memory above 1 MiB
  bool xms = true;  // the built-in XMS driver
  bool ems = true;  // the built-in expanded-memory manager, with its page frame
  bool fpu = true;  // a numeric coprocessor beside the CPU (8087 or 287, by its model)
  Model cpu = Model::i80286;  // the processor
};

class Machine {
 public:
  // Native stubs live in the ROM segment: FE 38 lo hi CF, i.e. the reserved
  // opcode FE /7 with the callback number, then IRET.
  static constexpr uint16_t kRomSeg = 0xF000;
  static constexpr uint16_t kStubBase = 0x1000;
  static constexpr uint16_t kStubSize = 8;
  static constexpr uint16_t kMaxStubs = 0x800;
  static constexpr uint16_t kIretOff = 0xFF53;  // a lone IRET for unused vectors

  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& mem() { return mem_; }
  Kernel& kernel() { return *kernel_; }
  Pc& pc() { return *pc_; }
  Cpu& cpu() { return *cpu_; }
  // The PC as the CPU sees it: ports and interrupt requests.
  Bus& bus() { return *bus_; }
  const MachineConfig& config() const { return config_; }
  // The memory drivers; null when the machine runs without them.
  XmsDriver* xms() { return xms_.get(); }
  EmsDriver* ems() { return ems_.get(); }
  // The extended memory that they share (above the HMA).
  ExtendedPool& extended_pool() { return pool_; }

  // Interrupt vectors in the table at 0000:0000.
  FarPtr vector(uint8_t n) const;
  void set_vector(uint8_t n, FarPtr p);

  // Registers a native callback and returns the address of its stub.
  FarPtr add_native(NativeFn fn);
  // Callbacks registered so far; release_natives(n) drops those registered
  // after the first n (what a process that has ended registered), and their
  // stubs become a bare IRET.
  size_t native_count() const { return natives_.size(); }
  void release_natives(size_t n);
  // The callback number of a stub at p, or -1 when p is no native stub.
  int native_at(FarPtr p) const;
  void call_native(int index, Regs& r);

  // INT n from native code: through the vector, as a program's INT n would go.
  // A vector that points at a native stub calls it directly; any other target
  // runs on the CPU (see run_far) until its IRET.
  void interrupt(uint8_t n, Regs& r);
  // The same for a handler at `target`: what an interrupt hook that passes
  // a call on does with the vector it found.
  void chain(FarPtr target, Regs& r);

  // Runs code at `target` on the CPU as if reached by INT (flags, CS, IP pushed)
  // and returns when it IRETs back. Installed by the CPU; without a CPU the
  // target is treated as a bare IRET.
  std::function<void(FarPtr target, Regs& r)> run_far;

  // Machine time in microseconds since power-on. Real time unless virtual time is on
  // (tests): then it only moves when someone waits.
  uint64_t now_us() const;
  void wait_us(uint64_t us);
  void set_virtual_time(bool on);
  bool virtual_time() const { return virtual_time_; }

  // Power-off: everything that runs or waits checks this and unwinds.
  // Safe from a signal handler.
  void power_off() { powered_off_.store(true, std::memory_order_relaxed); }
  bool powered_off() const { return powered_off_.load(std::memory_order_relaxed); }

 private:
  MachineConfig config_;
  Memory mem_;
  std::vector<NativeFn> natives_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<Bus> bus_;
  std::unique_ptr<Kernel> kernel_;
  std::unique_ptr<Cpu> cpu_;
  std::unique_ptr<x87::Unit> fpu_;  // null without a coprocessor
  ExtendedPool pool_;
  std::unique_ptr<XmsDriver> xms_;
  std::unique_ptr<DpmiHost> dpmi_;
  std::unique_ptr<EmsDriver> ems_;
  bool virtual_time_ = false;
  uint64_t virtual_us_ = 0;
  uint64_t start_us_ = 0;
  std::atomic<bool> powered_off_ = false;
};

}  // namespace machine
