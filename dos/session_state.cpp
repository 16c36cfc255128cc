#include "dos/session_state.h"

#include <cstring>

#include "dos/int86.h"

namespace {

// Filled by the registrations before main runs, read only after; one list
// for all shells.
SessionSlot* head = nullptr;
SessionSlot** tail = &head;
SHARED_STATE(head);
SHARED_STATE(tail);

}  // namespace

SessionSlot::SessionSlot(const char* name, void* data, size_t size,
                         const std::source_location& where)
    : name_(name), file_(where.file_name()), data_(data), size_(size) {
  *tail = this;
  tail = &next_;
}

const SessionSlot* SessionSlot::first() { return head; }

SessionSwap::SessionSwap() {
  size_t total = 0;
  for (SessionSlot* s = head; s; s = s->next_) total += s->size();
  saved_.resize(total);
  unsigned char* at = saved_.data();
  for (SessionSlot* s = head; s; s = s->next_) {
    if (!s->data()) continue;
    std::memcpy(at, s->data(), s->size());
    at += s->size();
    s->reset();
  }
}

SessionSwap::~SessionSwap() {
  // Every release first: one module's release may still use another
  // module's state (the batch contexts close their streams).
  dos::PuttingBack putting_back;
  for (SessionSlot* s = head; s; s = s->next_) s->release();
  const unsigned char* at = saved_.data();
  for (SessionSlot* s = head; s; s = s->next_) {
    if (!s->data()) continue;
    std::memcpy(s->data(), at, s->size());
    at += s->size();
  }
}
