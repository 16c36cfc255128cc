/*
 * Keeps the type-ahead queue as a ring of words in the BIOS data area, with no copy in the object.
 * push writes at the tail, pop reads at the head, and both step with next, which wraps at the end.
 * Both pointers are checked before use, since programs can write them too.
 */
#include "machine/bios/keyboard.h"

#include "machine/bios/bda.h"

namespace machine {

namespace {
constexpr uint16_t kStart = bda::kKbdBuffer;
// 32 bytes hold 16 words, but one slot stays free so that head == tail means empty: 15 keys fit.
constexpr uint16_t kEnd = bda::kKbdBuffer + 32;
}  // namespace

Keyboard::Keyboard(Memory& mem) : mem_(mem) {
  mem_.ww(bda::kSeg, bda::kKbdStart, kStart);
  mem_.ww(bda::kSeg, bda::kKbdEnd, kEnd);
  mem_.wb(bda::kSeg, bda::kKbdStatus, 0x10);
  clear();
}

// Head and tail are read back from the data area, where a program may have
// changed them; anything outside the buffer counts as an empty queue.
uint16_t Keyboard::next(uint16_t off) const { return off + 2 >= kEnd ? kStart : off + 2; }

static bool in_buffer(uint16_t off) { return off >= kStart && off < kEnd && !(off & 1); }

bool Keyboard::empty() const {
  uint16_t head = mem_.rw(bda::kSeg, bda::kKbdHead), tail = mem_.rw(bda::kSeg, bda::kKbdTail);
  return head == tail || !in_buffer(head) || !in_buffer(tail);
}

bool Keyboard::full() const {
  uint16_t tail = mem_.rw(bda::kSeg, bda::kKbdTail);
  return in_buffer(tail) && next(tail) == mem_.rw(bda::kSeg, bda::kKbdHead);
}

bool Keyboard::push(uint16_t key) {
  uint16_t tail = mem_.rw(bda::kSeg, bda::kKbdTail);
  // Resetting both pointers keeps the write below inside the buffer; keys queued before are lost.
  if (!in_buffer(tail) || !in_buffer(mem_.rw(bda::kSeg, bda::kKbdHead))) {
    clear();
    tail = kStart;
  }
  if (full()) return false;
  mem_.ww(bda::kSeg, tail, key);
  mem_.ww(bda::kSeg, bda::kKbdTail, next(tail));
  return true;
}

// The 0 for an empty queue is also the Ctrl-Break word, so callers check empty() first.
uint16_t Keyboard::peek() const {
  return empty() ? 0 : mem_.rw(bda::kSeg, mem_.rw(bda::kSeg, bda::kKbdHead));
}

uint16_t Keyboard::pop() {
  if (empty()) return 0;
  uint16_t head = mem_.rw(bda::kSeg, bda::kKbdHead);
  uint16_t key = mem_.rw(bda::kSeg, head);
  mem_.ww(bda::kSeg, bda::kKbdHead, next(head));
  return key;
}

void Keyboard::clear() {
  mem_.ww(bda::kSeg, bda::kKbdHead, kStart);
  mem_.ww(bda::kSeg, bda::kKbdTail, kStart);
}

uint8_t Keyboard::shift_flags() const { return mem_.rb(bda::kSeg, bda::kShiftFlags); }

}  // namespace machine
