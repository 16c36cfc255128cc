// The machine's own DPMI host (0.9, 16-bit clients so far): INT 2Fh 1687h
// hands out the mode switch, a client runs in protected mode at CPL 0 with
// an LDT and IDT of its own in the private area it gave the host, and every
// interrupt it raises goes to the host, which serves INT 31h and passes the
// rest down to the real-mode chain (DOS, the BIOS) and back.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace machine {

class DpmiHost {
 public:
  explicit DpmiHost(Machine& m);
  // A process ended: the clients it ran are gone.
  void process_ended(uint16_t psp);

  // The private area a client gives the host: GDT, IDT, LDT, a real-mode stack.
  static constexpr uint16_t kGdt = 0x000, kIdt = 0x020, kLdt = 0x820, kLdtEntries = 128;
  static constexpr uint16_t kStackTop = kLdt + kLdtEntries * 8 + 0x200;
  static constexpr uint16_t kAreaParagraphs = kStackTop / 16;
  // Between the XMS entry (F000:D000) and the EMS device (FD10:0000).
  static constexpr FarPtr kEntry = {Machine::kRomSeg, 0xD040};  // PUSHF, CALL FAR stub, RETF
  static constexpr FarPtr kExit = {Machine::kRomSeg, 0xD048};   // INT 21h: the client's end in real mode
  static constexpr uint16_t kHostCode = 0x08, kLdtSelector = 0x10;

 private:
  struct Client {
    uint16_t psp, area, env;
  };
  void multiplex(Regs& r);
  void enter(Regs& r);
  void gate(uint8_t n, Regs& r);
  void service(Regs& r);
  void reflect(uint8_t n, Regs& r);
  void end_client(uint8_t code);
  void fault(uint8_t n, const Regs& r);

  uint32_t area_base() const { return uint32_t(clients_.back().area) << 4; }
  void put_descriptor(uint32_t at, uint32_t base, uint32_t limit, uint8_t rights);
  uint16_t ldt_entry(int index, uint32_t base, uint32_t limit, uint8_t rights);
  uint16_t real_segment(uint16_t selector) const;

  Machine& m_;
  FarPtr old_int2f_;
  FarPtr gates_[256];
  std::vector<Client> clients_;
};

}  // namespace machine
