// The machine's own DPMI host (0.9; 16-bit clients, and 32-bit ones on a 386
// or later): INT 2Fh 1687h hands out the mode switch, a client runs in
// protected mode at CPL 0 with an LDT and IDT of its own in the private area
// it gave the host, and every interrupt it raises goes to the host, which
// serves INT 31h and passes the rest down to the real-mode chain (DOS, the
// BIOS) and back.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "machine/cpu/cpu.h"
#include "machine/dpmi/ldt.h"
#include "machine/machine.h"

namespace machine {

class DpmiHost {
 public:
  explicit DpmiHost(Machine& m);
  // A process ended: the clients it ran are gone, with what they held.
  void process_ended(uint16_t psp);

  // The private area a client gives the host: GDT, IDT, LDT, a real-mode
  // stack, the locked protected-mode stack for callbacks and routed
  // interrupts, and the far-call trampoline of 0301h.
  static constexpr uint16_t kGdt = 0x000, kIdt = 0x020, kLdt = 0x820;
  static constexpr uint16_t kStackTop = kLdt + Ldt::kEntries * 8 + 0x200;
  static constexpr uint16_t kLockedTop = kStackTop + 0x800, kLockedLevel = 0x200;
  static constexpr uint16_t kTrampoline = kLockedTop;
  static constexpr uint16_t kAreaParagraphs = (kTrampoline + 0x40) / 16;
  static constexpr int kCallbacks = 32;  // real-mode callbacks, for all clients
  // Between the XMS entry (F000:D000) and the EMS device (FD10:0000).
  static constexpr FarPtr kEntry = {Machine::kRomSeg, 0xD040};  // PUSHF, CALL FAR stub, RETF
  static constexpr FarPtr kExit = {Machine::kRomSeg, 0xD048};   // INT 21h: the client's end in real mode
  // The host's code (the ROM segment) for 16-bit clients' gates, and with the
  // D bit for 32-bit clients' (their frames in dwords).
  static constexpr uint16_t kHostCode = 0x08, kLdtSelector = 0x10, kHostCode32 = 0x18;

 private:
  struct Target {  // selector:offset in protected mode
    uint16_t sel = 0;
    uint32_t off = 0;
  };
  struct DosBlock {
    uint16_t segment, paragraphs;
    int slot, count;
  };
  struct Client {
    Client(uint16_t p, uint16_t a, uint16_t e, bool on, Ldt table) : psp(p), area(a), env(e), a20(on), ldt(table) {}
    uint16_t psp, area, env;
    bool a20;  // as the client found it
    Ldt ldt;
    std::map<uint16_t, uint16_t> segments;   // 0002h: real-mode segment -> selector
    std::map<uint32_t, uint32_t> blocks;     // 0501h: linear address -> KB
    std::vector<DosBlock> dos;               // 0100h
    Target exceptions[32];                   // 0203h
    bool wide = false;                       // a 32-bit client
    std::vector<uint32_t> mappings;          // 0800h: linear addresses
    uint16_t locked_ss = 0, locked_sp = kLockedTop;  // the locked stack, less the levels in use
    bool mp = false, em = false;             // CR0 as the client found it
  };
  struct Callback {
    bool used = false;
    uint16_t psp = 0;             // the client's
    Target procedure, structure;
    uint16_t stack_selector = 0;  // DS on entry: the real-mode stack
  };
  void multiplex(Regs& r);
  void enter(Regs& r);
  void gate(uint8_t n, Regs& r);
  void reflect(uint8_t n, Regs& r);
  void end_client(uint8_t code);
  Regs ending(uint8_t code);  // the client gone; the real-mode state that ends its process
  void say(const char* text);  // on standard error, through DOS
  void fault(uint8_t n, const Regs& r);  // r as the gate found it
  bool interrupt_frame(const Regs& r);  // the words under the gate: IP, CS, FLAGS (no error code)
  void to_handler(uint8_t n, Regs& r);
  void handler_returned(Regs& r);
  void to_handler32(uint8_t n, Regs& r);
  void handler_returned32(Regs& r);
  // A 32-bit client's registers: the full value of one, and a result in one.
  uint32_t get32(const Regs& r, uint16_t Regs::*low, uint32_t Regs32::*full);
  void put32(Regs& r, uint16_t Regs::*low, uint32_t Regs32::*full, uint32_t v);
  uint16_t host_code(const Client& c) const { return c.wide ? kHostCode32 : kHostCode; }
  Target gate_target(const Client& c, uint8_t n);
  uint32_t stack_base(uint16_t ss);
  bool stack_big(uint16_t ss);  // B: addressed by ESP
  void release(Client& c);
  FarPtr real_vector(uint8_t n);  // the real-mode handler that a reflected INT n goes to
  void run_real(FarPtr target, Regs& x, Regs32* wide);

  // Real-mode callbacks, routed INT 1Ch/23h/24h and raw switches (callbacks.cpp).
  bool callbacks(Regs& r);
  void callback_entered(int i, Regs& r);
  void routed(uint8_t n, Regs& r);
  void route(uint8_t n, bool to_client);
  // Runs the client's protected-mode code at sel:off on its locked stack from
  // native code; false when the locked stack has no level left.
  // high: the upper halves of the registers, in and out (see Cpu::call_protected).
  bool call_client(Client& c, Target at, uint16_t ds, uint16_t es, Regs& r, Regs32& high);
  ProtectedSetup tables(const Client& c) const;
  void raw_to_protected(Regs& r);
  void raw_to_real(Regs& r);
  Client* owner(uint16_t psp);

  // INT 31h, by group (services.cpp, memory_services.cpp).
  void service(Regs& r);
  bool descriptors(Regs& r);
  bool vectors(Regs& r);
  bool translation(Regs& r);
  bool dos_memory(Regs& r);
  bool extended_memory(Regs& r);
  bool mapping(Regs& r);
  bool real_mode_dos(uint8_t n, Regs& x);  // a DOS or BIOS call for a service, in real mode
  // A real-mode call structure's general and segment registers and flags (write: CS:IP, SS:SP too).
  void write_structure(uint32_t at, const Regs& x);
  void read_structure(uint32_t at, Regs& x);

  Client& client() { return clients_.back(); }
  uint32_t area_base() { return uint32_t(client().area) << 4; }
  void put_descriptor(uint32_t at, uint32_t base, uint32_t limit, uint8_t rights);
  uint16_t real_segment(uint16_t selector);
  // The linear address of selector:offset for a buffer the client passes, or false.
  bool linear(uint16_t selector, uint32_t offset, uint32_t size, uint32_t* at);
  uint8_t cpu_type() const;
  bool wide_addresses() const;  // past 16 MiB

  Machine& m_;
  FarPtr old_int2f_;
  FarPtr gates_[256];
  FarPtr handler_return_;  // where an exception handler's RETF goes
  FarPtr raw_to_pm_, raw_to_rm_;
  FarPtr callback_stubs_[kCallbacks];
  Callback callbacks_[kCallbacks];
  static constexpr uint8_t kRouted[] = {0x1C, 0x23, 0x24};
  FarPtr routing_stubs_[3], routed_from_[3];  // the real-mode handler before the host's
  std::vector<Client> clients_;
};

}  // namespace machine
