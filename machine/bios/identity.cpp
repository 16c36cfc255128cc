#include "machine/bios/identity.h"

#include "machine/bios/bda.h"

namespace machine::identity {

namespace {
// Feature byte 1: a second interrupt controller, a real-time clock, and
// INT 09h calls INT 15h 4Fh for each scan code.
constexpr uint8_t kFeatures = 0x70;
}  // namespace

void install(Memory& mem) {
  mem.wb(kRomSeg, kModelOff, kModel);
  mem.write(kRomSeg, kDateOff, kDate, sizeof kDate - 1);
  const uint8_t table[] = {8, 0, kModel, kSubmodel, 0, kFeatures, 0, 0, 0, 0};
  mem.write(kRomSeg, kConfigOff, table, sizeof table);
  mem.wb(bda::kSeg, bda::kFixedDisks, 1);
}

void system_configuration(Regs& r) {
  r.es = kRomSeg;
  r.bx = kConfigOff;
  r.set_ah(0);
  r.set_flag(CF, false);
}

}  // namespace machine::identity
