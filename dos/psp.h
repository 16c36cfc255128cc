// Fields of a program segment prefix that the shell reads and writes.
#pragma once
#include <cstdint>

constexpr uint16_t kPspTerminate = 0x0A;    // INT 22h address: offset, then segment
constexpr uint16_t kPspParent = 0x16;       // the parent's PSP segment
constexpr uint16_t kPspEnvironment = 0x2C;  // environment segment, 0 for none
constexpr uint16_t kPspTail = 0x80;         // command tail: length byte, text, CR
constexpr uint16_t kPspTailText = 0x81;
constexpr unsigned kPspTailMax = 126;       // text bytes: with length and CR, 128
