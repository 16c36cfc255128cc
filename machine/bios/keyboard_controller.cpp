#include "machine/bios/keyboard_controller.h"

#include <string>

#include "machine/bios/scancodes.h"

namespace machine {

namespace sc = scancodes;

namespace {
constexpr uint8_t kAck = 0xFA, kSelfTestPassed = 0xAA, kEcho = 0xEE;
constexpr uint8_t kReadCommandByte = 0x20, kWriteCommandByte = 0x60;
constexpr uint8_t kDisable = 0xAD, kEnable = 0xAE;
constexpr uint8_t kReadOutputPort = 0xD0, kWriteOutputPort = 0xD1;
constexpr uint8_t kA20Off = 0xDD, kA20On = 0xDF;

// The modifier keys in the order they go down, with their shift-state bits.
struct Modifier {
  uint8_t bit, make;
};
constexpr Modifier kModifiers[] = {{0x02, sc::kLeftShift}, {0x01, sc::kRightShift},
                                   {sc::kCtrlBit, sc::kCtrl}, {sc::kAltBit, sc::kAlt}};
}  // namespace

bool KeyboardController::type(uint16_t word, uint8_t mods) {
  if (queue_.size() - size_t(replies_) >= kMaxTyped) return false;
  const size_t start = queue_.size();
  auto key = sc::key_for(word);
  if (!key) {
    push(sc::kAlt);
    for (char d : std::to_string(word & 0xFF)) {
      uint8_t make = sc::keypad_make(d - '0');
      push(make);
      push(make | sc::kBreakBit);
    }
    push(sc::kAlt | sc::kBreakBit);
  } else {
    uint8_t held = mods | key->held;
    if ((held & 0x03) == 0x03) held &= ~0x01;  // one shift key is enough
    for (const Modifier& m : kModifiers)
      if (held & m.bit) push(m.make);
    if (key->extended) push(sc::kExtended);
    push(key->make, word);
    if (key->extended) push(sc::kExtended);
    push(key->make | sc::kBreakBit);
    for (int i = 3; i >= 0; --i)
      if (held & kModifiers[i].bit) push(kModifiers[i].make | sc::kBreakBit);
  }
  queue_[start].first = true;
  return true;
}

// An answer goes ahead of the typed keys; one that finds the buffer full of
// unread answers is lost, as the keyboard loses it.
void KeyboardController::reply(uint8_t code) {
  if (replies_ >= kMaxReplies) return;
  auto at = queue_.begin();
  while (at != queue_.end() && at->reply) ++at;
  queue_.insert(at, {code, -1, false, true});
  ++replies_;
}

bool KeyboardController::advance(bool room) {
  if (full_ || queue_.empty() || !enabled_) return false;
  if (queue_.front().first && !room) return false;
  out_ = queue_.front();
  queue_.pop_front();
  if (out_.reply) --replies_;
  full_ = true;
  return true;
}

uint8_t KeyboardController::read_data() {
  full_ = false;
  // out_ keeps its contents, so typed_word() still matches the code just read.
  return out_.code;
}

// Every command to the keyboard itself is acknowledged; a reset also
// reports its self test, an echo echoes.
void KeyboardController::write_data(uint8_t value) {
  last_was_command_ = false;
  if (pending_command_ == kWriteCommandByte) {
    command_ = value;
    pending_command_ = 0;
    return;
  }
  if (pending_command_ == kWriteOutputPort) {
    set_output_port(value);  // a reset pulse is not taken
    pending_command_ = 0;
    return;
  }
  pending_command_ = 0;
  if (value == kEcho) return reply(kEcho);
  reply(kAck);
  if (value == 0xFF) reply(kSelfTestPassed);
}

uint8_t KeyboardController::status() const {
  return uint8_t((full_ ? 0x01 : 0) | 0x04 | (last_was_command_ ? 0x08 : 0) | 0x10);
}

void KeyboardController::write_command(uint8_t value) {
  last_was_command_ = true;
  pending_command_ = 0;
  switch (value) {
    case kReadCommandByte: reply(command_); break;
    case kWriteCommandByte:
    case kWriteOutputPort: pending_command_ = value; break;
    case kReadOutputPort: reply(output_port_); break;
    case kA20Off: output_port_ &= ~0x02; break;
    case kA20On: output_port_ |= 0x02; break;
    case kDisable: enabled_ = false; break;
    case kEnable: enabled_ = true; break;
    default: break;
  }
}

}  // namespace machine
