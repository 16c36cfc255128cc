// The BIOS keyboard interrupt: INT 09h takes the scan code at port 60h,
// offers it to INT 15h 4Fh (which may change or swallow it), keeps the
// shift state in the data area and puts keys into the queue.
#include "machine/bios/bda.h"
#include "machine/bios/frontend.h"
#include "machine/bios/pc.h"
#include "machine/bios/scancodes.h"
#include "machine/machine.h"

namespace machine {

namespace sc = scancodes;

namespace {
// 0040:0018: keys held (left Ctrl, left Alt, and the locks' own keys).
constexpr uint16_t kHeldFlags = 0x18;
constexpr uint8_t kLeftCtrl = 0x01, kLeftAlt = 0x02;
// 0040:0096: right Ctrl and Alt held, the last code was E0h or E1h.
constexpr uint8_t kRightCtrl = 0x04, kRightAlt = 0x08, kAfterE0 = 0x02, kAfterE1 = 0x01;
// 0040:0097: the keyboard acknowledged a command, or asked for it again.
constexpr uint16_t kLedFlags = 0x97;
constexpr uint8_t kAckSeen = 0x10, kResendSeen = 0x20;
// 0040:0071 bit 7: Ctrl-Break was pressed.
constexpr uint16_t kBreakFlag = 0x71;
}  // namespace

void Pc::int09(Regs& r) {
  keyboard_service(r);
  master_.end_of_interrupt(1);
}

void Pc::keyboard_service(const Regs& r) {
  uint8_t code = kbc_.read_data();
  int typed = kbc_.typed_word();
  if (m_.vector(0x15) == int15_stub_) return bios_key(code, typed, r);  // no hook: as it is
  Regs hook = r;
  hook.ax = uint16_t(0x4F00 | code);
  hook.set_flag(CF, true);
  m_.interrupt(0x15, hook);
  if (hook.carry()) bios_key(hook.al(), hook.al() == code ? typed : -1, r);
}

void Pc::bios_key(uint8_t code, int typed, const Regs& r) {
  Memory& mem = m_.mem();
  auto byte = [&](uint16_t off) { return mem.rb(bda::kSeg, off); };
  auto set = [&](uint16_t off, uint8_t bits, bool on) {
    uint8_t v = byte(off);
    mem.wb(bda::kSeg, off, on ? v | bits : v & ~bits);
  };
  if (code == sc::kExtended) return set(bda::kKbdStatus, kAfterE0, true);
  if (code == 0xE1) return set(bda::kKbdStatus, kAfterE1, true);
  if (code == 0xFA) return set(kLedFlags, kAckSeen, true);
  if (code == 0xFE) return set(kLedFlags, kResendSeen, true);
  if (code == 0x00 || code == 0xFF) return;  // overrun
  const bool extended = byte(bda::kKbdStatus) & kAfterE0;
  const bool after_e1 = byte(bda::kKbdStatus) & kAfterE1;
  set(bda::kKbdStatus, kAfterE0 | kAfterE1, false);
  if (after_e1) return;  // Pause: nothing to hold here
  const bool down = !(code & sc::kBreakBit);
  const uint8_t make = code & 0x7F;
  switch (make) {
    case sc::kLeftShift:
    case sc::kRightShift:
      if (!extended) set(bda::kShiftFlags, make == sc::kLeftShift ? 0x02 : 0x01, down);
      return;
    case sc::kCtrl:
    case sc::kAlt: {
      const bool ctrl = make == sc::kCtrl;
      if (extended) set(bda::kKbdStatus, ctrl ? kRightCtrl : kRightAlt, down);
      else set(kHeldFlags, ctrl ? kLeftCtrl : kLeftAlt, down);
      bool held = (byte(bda::kKbdStatus) & (ctrl ? kRightCtrl : kRightAlt)) ||
                  (byte(kHeldFlags) & (ctrl ? kLeftCtrl : kLeftAlt));
      set(bda::kShiftFlags, ctrl ? sc::kCtrlBit : sc::kAltBit, held);
      if (!ctrl && !held && byte(bda::kAltKeypad)) {  // Alt let go after keypad digits
        store_key(byte(bda::kAltKeypad));
        mem.wb(bda::kSeg, bda::kAltKeypad, 0);
      }
      return;
    }
    default:
      break;
  }
  const uint8_t state = byte(bda::kShiftFlags);
  const bool locks = !extended && (make == sc::kCaps || make == sc::kNum || make == sc::kScroll);
  if (locks && !(make == sc::kScroll && (state & sc::kCtrlBit))) {
    uint8_t bit = make == sc::kCaps ? sc::kCapsOn : make == sc::kNum ? sc::kNumOn : sc::kScrollOn;
    if (down && !(byte(kHeldFlags) & bit)) set(bda::kShiftFlags, bit, !(state & bit));
    set(kHeldFlags, bit, down);
    return;
  }
  if (!down) return;
  if (make == sc::kScroll && (state & sc::kCtrlBit)) {  // Ctrl-Break
    keyboard_.clear();
    keyboard_.push(key::kCtrlBreak);
    set(kBreakFlag, 0x80, true);
    Regs brk = r;
    m_.interrupt(0x1B, brk);
    return;
  }
  if ((state & sc::kAltBit) && !extended && sc::keypad_digit(make) >= 0 && typed < 0) {
    uint8_t sum = byte(bda::kAltKeypad);
    mem.wb(bda::kSeg, bda::kAltKeypad, uint8_t(sum * 10 + sc::keypad_digit(make)));
    return;
  }
  std::optional<uint16_t> word;
  if (typed >= 0) word = uint16_t(typed);
  else word = sc::word_for(make, extended, state);
  if (!word) return;
  if (*word == key::kIns || *word == 0x52E0) set(bda::kShiftFlags, sc::kInsertOn, !(state & sc::kInsertOn));
  store_key(*word);
}

// A full queue drops the key with a beep, as a PC does.
void Pc::store_key(uint16_t word) {
  if (!keyboard_.push(word)) fe_->bell();
}

}  // namespace machine
