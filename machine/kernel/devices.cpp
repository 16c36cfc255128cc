/*
 * Answers lookups about the character devices from one constant table: name to device, and device
 * to name, IOCTL word and header address. A device's index in that table also fixes where its
 * header lies, so write_device_headers and device_header must compute offsets alike.
 */
#include "machine/kernel/devices.h"

#include <cstring>

namespace machine {

namespace {

struct DevInfo {
  Device dev;
  const char* name;
  uint16_t info;  // IOCTL device word
  uint16_t attr;  // device header attribute
};

// In chain order, NUL first.
constexpr DevInfo kDevices[] = {
    {Device::Nul, "NUL", 0x8084, 0x8004},   {Device::Con, "CON", 0x80D3, 0x8013},
    {Device::Aux, "AUX", 0x80C0, 0x8000},   {Device::Prn, "PRN", 0xA0C0, 0xA000},
    {Device::Clock, "CLOCK$", 0x80C8, 0x8008}, {Device::Com1, "COM1", 0x80C0, 0x8000},
    {Device::Com2, "COM2", 0x80C0, 0x8000}, {Device::Com3, "COM3", 0x80C0, 0x8000},
    {Device::Com4, "COM4", 0x80C0, 0x8000}, {Device::Lpt1, "LPT1", 0xA0C0, 0xA000},
    {Device::Lpt2, "LPT2", 0xA0C0, 0xA000}, {Device::Lpt3, "LPT3", 0xA0C0, 0xA000},
};

// Kept out of kDevices, so write_device_headers neither writes nor links a header for it.
constexpr DevInfo kEmm = {Device::Emm, "EMMXXXX0", 0x4080, 0xC000};

const DevInfo* info_of(Device d) {
  if (d == Device::Emm) return &kEmm;
  for (const auto& i : kDevices)
    if (i.dev == d) return &i;
  return nullptr;
}

}  // namespace

Device device_named(std::string_view base, const Memory& mem) {
  for (const auto& i : kDevices)
    if (base == i.name) return i.dev;
  if (base == kEmm.name) {
    // The name field starts at offset 10 of the header. It holds eight bytes with no NUL, hence
    // memcmp over a fixed length.
    char name[8];
    mem.read(kEmmDeviceSeg, 10, name, 8);
    if (!std::memcmp(name, kEmm.name, 8)) return Device::Emm;
  }
  return Device::None;
}

const char* device_name(Device d) {
  const DevInfo* i = info_of(d);
  return i ? i->name : "";
}

uint16_t device_info_word(Device d) {
  const DevInfo* i = info_of(d);
  return i ? i->info : 0;
}

bool device_unattached(Device d) {
  // The range test relies on the enum keeping Com1 through Lpt3 consecutive.
  return d == Device::Aux || d == Device::Prn || (d >= Device::Com1 && d <= Device::Lpt3);
}

FarPtr device_header(Device d) {
  if (d == Device::Emm) return {kEmmDeviceSeg, 0};
  // CON has index 1, so its header is at 0E00h + 18 = 0E12h.
  for (size_t n = 0; n < std::size(kDevices); ++n)
    if (kDevices[n].dev == d) return {Machine::kRomSeg, uint16_t(kDevHeaderOff + n * kDevHeaderSize)};
  return {};
}

void write_device_headers(Memory& mem) {
  for (size_t n = 0; n < std::size(kDevices); ++n) {
    uint16_t off = uint16_t(kDevHeaderOff + n * kDevHeaderSize);
    bool last = n + 1 == std::size(kDevices);
    // FFFF:FFFF in the last header ends the chain; the others point to the next one.
    mem.ww(Machine::kRomSeg, off, last ? 0xFFFF : uint16_t(off + kDevHeaderSize));
    mem.ww(Machine::kRomSeg, uint16_t(off + 2), last ? 0xFFFF : Machine::kRomSeg);
    mem.ww(Machine::kRomSeg, uint16_t(off + 4), kDevices[n].attr);
    mem.ww(Machine::kRomSeg, uint16_t(off + 6), Machine::kIretOff);
    mem.ww(Machine::kRomSeg, uint16_t(off + 8), Machine::kIretOff);
    char name[8];
    // Names must fit in eight bytes; CLOCK$ leaves two blanks.
    std::memset(name, ' ', 8);
    std::memcpy(name, kDevices[n].name, std::strlen(kDevices[n].name));
    mem.write(Machine::kRomSeg, uint16_t(off + 10), name, 8);
  }
}

}  // namespace machine
