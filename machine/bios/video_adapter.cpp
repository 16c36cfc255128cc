// The adapter queries of a VGA BIOS: INT 10h 12h (alternate select) and 1Ah
// (display combination), through which programs tell a VGA from an EGA, a
// CGA or a monochrome card, and the few settings they may change.
#include "machine/bios/bda.h"
#include "machine/bios/video.h"

namespace machine {

namespace {
constexpr uint8_t kSupported12 = 0x12, kSupported1A = 0x1A;
// VGA flags at 0040:0089.
constexpr uint8_t kVgaActive = 0x01, kGreySumming = 0x02, kNoPaletteLoad = 0x08;
constexpr uint8_t kLines400 = 0x10, kLines200 = 0x80;
// 256 KiB of video memory, the colour switch setting.
constexpr uint8_t kEgaInfo = 0x60, kColourSwitches = 0x09;
}  // namespace

void Video::install_adapter() {
  mem_.wb(bda::kSeg, bda::kEgaInfo, kEgaInfo);
  mem_.wb(bda::kSeg, bda::kEgaSwitches, kColourSwitches);
  mem_.wb(bda::kSeg, bda::kVgaFlags, kVgaActive | kLines400);
}

void Video::set_vga_flag(uint8_t bit, bool on) {
  uint8_t f = mem_.rb(bda::kSeg, bda::kVgaFlags);
  mem_.wb(bda::kSeg, bda::kVgaFlags, on ? f | bit : f & ~bit);
}

// BL selects the sub-function; those that take AL 0 (enable) or 1
// (disable) answer AL=12h when it is one of them.
void Video::alternate_select(Regs& r) {
  const bool enable = r.al() == 0, valid = r.al() <= 1;
  switch (r.bl()) {
    case 0x10:  // colour, 256 KiB, no feature bits, the switch setting
      r.bx = 0x0003;
      r.cx = kColourSwitches;
      return;
    case 0x30:  // scan lines of the next text mode: 200, 350, 400
      if (r.al() > 2) return;
      set_vga_flag(kLines400 | kLines200, false);
      if (r.al() == 0) set_vga_flag(kLines200, true);
      if (r.al() == 2) set_vga_flag(kLines400, true);
      r.set_al(kSupported12);
      return;
    case 0x31:  // default palette loading on mode sets
      if (valid) set_vga_flag(kNoPaletteLoad, !enable);
      break;
    case 0x33:  // grey-scale summing
      if (valid) set_vga_flag(kGreySumming, enable);
      break;
    case 0x32:  // video addressing
    case 0x34:  // cursor emulation
    case 0x36:  // screen refresh on or off
      break;
    case 0x35:  // display switching: AL 0-3 (one adapter: nothing to switch)
      if (r.al() <= 3) r.set_al(kSupported12);
      return;
    default:
      return;
  }
  if (valid) r.set_al(kSupported12);
}

// AL=00h reads, AL=01h sets BL (active) and BH (alternate display).
void Video::display_combination(Regs& r) {
  if (r.al() == 0x00) {
    r.bx = display_codes_;
    r.set_al(kSupported1A);
  } else if (r.al() == 0x01) {
    display_codes_ = r.bx;
    r.set_al(kSupported1A);
  }
}

}  // namespace machine
