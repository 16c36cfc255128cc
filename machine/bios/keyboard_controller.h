// The keyboard and its controller (an 8042) as programs see them: each typed
// key arrives as scan codes, one at a time in the output buffer at port 60h
// (status at 64h), and each raises IRQ 1. The host's key word travels with
// its make code, so that the BIOS stores exactly the key that was typed.
// Like the keyboard's own buffer, the queue holds a few keys and a few
// replies: a program that writes port 60h without reading the answers, or
// keys typed faster than they are taken, overflow it and are dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace machine {

class KeyboardController {
 public:
  // Queues the scan codes of one typed key: the modifiers it needs pressed,
  // the key pressed and released, the modifiers released. A character that no
  // key has comes as Alt plus its code on the keypad. False (nothing
  // queued) when the keyboard's buffer has no room for them.
  bool type(uint16_t word, uint8_t mods);

  // Nothing queued and nothing unread in the output buffer.
  bool idle() const { return queue_.empty() && !full_; }
  // Moves the next scan code into the output buffer when that is free; true
  // when one came (the caller raises IRQ 1 if interrupts are enabled). A
  // new key waits while `room` is false (the BIOS queue is full).
  bool advance(bool room);
  bool interrupts_enabled() const { return command_ & 0x01; }
  // A code waits in the output buffer, not yet read from port 60h.
  bool output_full() const { return full_; }

  // The key word typed with the code now in the output buffer, or -1.
  int typed_word() const { return out_.word; }

  // Port 60h read (clears the full flag) and write; port 64h.
  uint8_t read_data();
  void write_data(uint8_t value);
  uint8_t status() const;
  void write_command(uint8_t value);

  // The output port (D0h reads it, D1h writes it; DDh and DFh switch its
  // A20 bit alone): bit 0 holds the system in reset while clear, bit 1 is
  // the A20 gate.
  uint8_t output_port() const { return output_port_; }
  void set_output_port(uint8_t v) { output_port_ = uint8_t(v | 0x01); }

 private:
  struct Code {
    uint8_t code = 0;
    int word = -1;       // the key word that goes with a make code
    bool first = false;  // a key's first code
    bool reply = false;  // the keyboard's answer to a command
  };
  static constexpr size_t kMaxTyped = 256;  // scan codes of typed keys waiting
  static constexpr int kMaxReplies = 4;     // answers waiting to be read
  void push(uint8_t code, int word = -1) { queue_.push_back({code, word, false, false}); }
  void reply(uint8_t code);

  std::deque<Code> queue_;
  int replies_ = 0;  // of the codes in queue_
  Code out_;
  bool full_ = false;
  bool enabled_ = true;
  uint8_t command_ = 0x45;  // IRQ 1 on, system flag, translation
  int pending_command_ = 0;  // a controller command waiting for its data byte
  bool last_was_command_ = false;
  uint8_t output_port_ = 0xDD;  // A20 off, not in reset
};

}  // namespace machine
