// The character devices that every directory holds: CON, NUL, AUX, PRN,
// CLOCK$, COM1-COM4 and LPT1-LPT3, with their device headers in ROM memory.
#pragma once
#include <cstdint>
#include <string_view>

#include "machine/machine.h"

namespace machine {

enum class Device : uint8_t { None, Con, Nul, Aux, Prn, Clock, Com1, Com2, Com3, Com4, Lpt1, Lpt2, Lpt3, Emm };

// The expanded-memory manager's device header heads this segment (F000:D100)
// when the machine has one.
constexpr uint16_t kEmmDeviceSeg = 0xFD10;

// The device named by a base name (upper case, no extension), or None.
// EMMXXXX0 is one when its header is in memory.
Device device_named(std::string_view base, const Memory& mem);
const char* device_name(Device d);

// The device-information word that IOCTL 4400h reports for the device.
uint16_t device_info_word(Device d);

// True for the devices that have nothing attached to take their output.
bool device_unattached(Device d);

// Device headers live at F000:kDevHeaderOff, chained from NUL as DOS chains them
// (next pointer, attribute, strategy, interrupt, 8-byte blank-padded name).
constexpr uint16_t kDevHeaderOff = 0x0E00;
constexpr uint16_t kDevHeaderSize = 18;
void write_device_headers(Memory& mem);
FarPtr device_header(Device d);

}  // namespace machine
