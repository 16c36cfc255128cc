// The machine's own DPMI host (0.9, 16-bit clients so far): INT 2Fh 1687h
// hands out the mode switch, a client runs in protected mode at CPL 0 with
// an LDT and IDT of its own in the private area it gave the host, and every
// interrupt it raises goes to the host, which serves INT 31h and passes the
// rest down to the real-mode chain (DOS, the BIOS) and back.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "machine/dpmi/ldt.h"
#include "machine/machine.h"

namespace machine {

class DpmiHost {
 public:
  explicit DpmiHost(Machine& m);
  // A process ended: the clients it ran are gone, with what they held.
  void process_ended(uint16_t psp);

  // The private area a client gives the host: GDT, IDT, LDT, a real-mode stack.
  static constexpr uint16_t kGdt = 0x000, kIdt = 0x020, kLdt = 0x820;
  static constexpr uint16_t kStackTop = kLdt + Ldt::kEntries * 8 + 0x200;
  static constexpr uint16_t kAreaParagraphs = kStackTop / 16;
  // Between the XMS entry (F000:D000) and the EMS device (FD10:0000).
  static constexpr FarPtr kEntry = {Machine::kRomSeg, 0xD040};  // PUSHF, CALL FAR stub, RETF
  static constexpr FarPtr kExit = {Machine::kRomSeg, 0xD048};   // INT 21h: the client's end in real mode
  static constexpr uint16_t kHostCode = 0x08, kLdtSelector = 0x10;

 private:
  struct DosBlock {
    uint16_t segment, paragraphs;
    int slot, count;
  };
  struct Client {
    uint16_t psp, area, env;
    bool a20;  // as the client found it
    Ldt ldt;
    std::map<uint16_t, uint16_t> segments;   // 0002h: real-mode segment -> selector
    std::map<uint32_t, uint32_t> blocks;     // 0501h: linear address -> KB
    std::vector<DosBlock> dos;               // 0100h
    FarPtr exceptions[32];                   // 0203h: selector:offset
  };
  void multiplex(Regs& r);
  void enter(Regs& r);
  void gate(uint8_t n, Regs& r);
  void reflect(uint8_t n, Regs& r);
  void end_client(uint8_t code);
  void fault(uint8_t n, const Regs& r);
  bool interrupt_frame(const Regs& r);  // the words under the gate: IP, CS, FLAGS (no error code)
  void to_handler(uint8_t n, Regs& r);
  void handler_returned(Regs& r);
  uint32_t stack_base(uint16_t ss);
  void release(Client& c);

  // INT 31h, by group (services.cpp, memory_services.cpp).
  void service(Regs& r);
  bool descriptors(Regs& r);
  bool vectors(Regs& r);
  bool translation(Regs& r);
  bool dos_memory(Regs& r);
  bool extended_memory(Regs& r);
  bool real_mode_dos(uint8_t n, Regs& x);  // a DOS or BIOS call for a service, in real mode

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
  std::vector<Client> clients_;
};

}  // namespace machine
