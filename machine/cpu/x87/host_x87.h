// Tests only: runs one ESC instruction on the host's own x87 from a saved
// state (the 108-byte FNSAVE image), with the memory operand at `mem`.
#pragma once
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace machine::x87::testing {

class HostX87 {
 public:
  HostX87() {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    code_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~HostX87() {
    if (code_) munmap(code_, 4096);
  }
  HostX87(const HostX87&) = delete;
  HostX87& operator=(const HostX87&) = delete;
  bool available() const { return code_ != nullptr; }

  struct Result {
    uint32_t eflags;
    uint16_t ax;
  };
  // The instruction is `opcode modrm`; a memory ModR/M is turned into [rdi].
  // `state` goes in through FRSTOR and comes back through FNSAVE.
  Result run(uint8_t opcode, uint8_t modrm, uint8_t state[108], uint8_t* mem, uint32_t eflags) {
    if (modrm < 0xC0) modrm = uint8_t((modrm & 0x38) | 7);
    static const uint8_t kHead[] = {0xDD, 0x26, 0x52, 0x9D};  // frstor [rsi]; push rdx; popfq
    static const uint8_t kTail[] = {
        0x66, 0x89, 0x01,  // mov [rcx], ax
        0x9C, 0x58,        // pushfq; pop rax
        0xDD, 0x36,        // fnsave [rsi]
        0xC3};
    uint8_t* p = code_;
    memcpy(p, kHead, sizeof kHead);
    p += sizeof kHead;
    *p++ = opcode;
    *p++ = modrm;
    memcpy(p, kTail, sizeof kTail);
    auto fn = reinterpret_cast<uint64_t (*)(uint8_t*, uint8_t*, uint64_t, uint16_t*)>(code_);
    uint16_t ax = 0;
    const uint64_t flags = fn(mem, state, 0x202 | (eflags & 0x8D5), &ax);
    return {uint32_t(flags), ax};
  }

 private:
  uint8_t* code_ = nullptr;
};

}  // namespace machine::x87::testing
