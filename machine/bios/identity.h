// What the BIOS says about the machine it runs on, at the places where DOS
// programs look: an AT (model FCh) with one fixed disk, and the system
// configuration table that INT 15h C0h points at.
#pragma once
#include <cstdint>

#include "machine/cpu/regs.h"
#include "machine/memory/memory.h"

namespace machine::identity {

constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kModelOff = 0xFFFE;
constexpr uint16_t kDateOff = 0xFFF5;      // "MM/DD/YY"
constexpr uint16_t kConfigOff = 0xE6F5;    // where the AT's BIOS keeps its table
constexpr uint8_t kModel = 0xFC, kSubmodel = 0x01;
constexpr char kDate[] = "01/15/92";

// The ROM's identity bytes and the fixed-disk count in the data area.
void install(Memory& mem);

// INT 15h C0h: ES:BX -> the configuration table.
void system_configuration(Regs& r);

}  // namespace machine::identity
