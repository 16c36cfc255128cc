// The program segment prefix (PSP): its fields and how a process's memory is laid out.
#pragma once
#include <cstdint>
#include <string>

namespace machine::psp {

enum : uint16_t {
  kInt20 = 0x00,        // CD 20: terminate
  kTop = 0x02,          // first segment past the process's block
  kInt22 = 0x0A,        // far address of the terminate handler
  kInt23 = 0x0E,        // Ctrl-C handler
  kInt24 = 0x12,        // critical-error handler
  kParent = 0x16,       // parent's PSP; the first process is its own parent
  kHandles = 0x18,      // the 20-byte handle table
  kEnv = 0x2C,          // environment segment
  kStack = 0x2E,        // SS:SP at the last DOS call
  kHandleCount = 0x32,
  kHandlePtr = 0x34,    // far pointer to the handle table
  kPrevPsp = 0x38,
  kVersion = 0x40,      // DOS version reported to the process
  kDosCall = 0x50,      // CD 21 CB
  kFcb1 = 0x5C,
  kFcb2 = 0x6C,
  kTail = 0x80,         // length byte, text, CR
};

constexpr uint16_t kParas = 0x10;
constexpr uint16_t kHandleSlots = 20;
constexpr uint16_t kMaxTail = 126;     // characters, the CR not counted
constexpr uint32_t kMaxEnvBytes = 0x8000;

}  // namespace machine::psp

namespace machine {

// The MCB name of a program's block: its file name without extension, upper case.
std::string program_block_name(const std::string& path);

}  // namespace machine
