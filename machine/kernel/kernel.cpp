#include "machine/kernel/kernel.h"

#include "machine/bios/pc.h"
#include "machine/kernel/filesystem.h"

namespace machine {

Kernel::Kernel(Machine& m) : m_(m), fs_(std::make_unique<FileSystem>(*this)) {
  m_.set_vector(0x21, m_.add_native([this](Regs& r) { int21(r); }));
}

Kernel::~Kernel() = default;

void Kernel::int21(Regs& r) {
  switch (r.ah()) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
      m_.pc().dos_console(r);
      return;
    case 0x0E: case 0x19: case 0x1A: case 0x29: case 0x2F: case 0x36:
    case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E:
    case 0x3F: case 0x40: case 0x41: case 0x42: case 0x43: case 0x44:
    case 0x45: case 0x46: case 0x47: case 0x4E: case 0x4F: case 0x56:
    case 0x57: case 0x5A: case 0x5B: case 0x60: case 0x69: case 0x6C:
      fs_->service(r);
      return;
    default:
      core_service(r);
  }
}

void Kernel::core_service(Regs& r) { r.fail(1); }

uint16_t Kernel::start_first_process(const FirstProcess&) { return 0; }
DosTime Kernel::now() const { return {}; }
void Kernel::ctrl_c() {}

CritAction Kernel::critical_error(uint8_t, uint8_t, uint8_t, FarPtr) { return CritAction::Fail; }

}  // namespace machine
