// The BIOS data area at 0040:0000: the fields this BIOS keeps there, where
// DOS programs expect to find them.
#pragma once
#include <cstdint>

namespace machine::bda {

constexpr uint16_t kSeg = 0x0040;

constexpr uint16_t kEquipment = 0x10;      // word
constexpr uint16_t kMemoryKb = 0x13;       // word
constexpr uint16_t kShiftFlags = 0x17;     // byte: 80h insert, 08h alt, 04h ctrl, 02h/01h shift
constexpr uint16_t kAltKeypad = 0x19;      // byte: the code typed on the keypad with Alt
constexpr uint16_t kKbdHead = 0x1A;        // word: offset of the oldest key
constexpr uint16_t kKbdTail = 0x1C;        // word: offset where the next key goes
constexpr uint16_t kKbdBuffer = 0x1E;      // 16 words
constexpr uint16_t kVideoMode = 0x49;      // byte
constexpr uint16_t kColumns = 0x4A;        // word
constexpr uint16_t kPageSize = 0x4C;       // word, bytes
constexpr uint16_t kPageOffset = 0x4E;     // word
constexpr uint16_t kCursorPos = 0x50;      // 8 words: column low, row high
constexpr uint16_t kCursorEnd = 0x60;      // byte: last scan line
constexpr uint16_t kCursorStart = 0x61;    // byte: first scan line (20h: hidden)
constexpr uint16_t kActivePage = 0x62;     // byte
constexpr uint16_t kCrtcPort = 0x63;       // word
constexpr uint16_t kModeControl = 0x65;    // byte
constexpr uint16_t kTicks = 0x6C;          // dword, ticks since midnight
constexpr uint16_t kMidnight = 0x70;       // byte, set when the count passed midnight
constexpr uint16_t kFixedDisks = 0x75;     // byte
constexpr uint16_t kKbdStart = 0x80;       // word
constexpr uint16_t kKbdEnd = 0x82;         // word
constexpr uint16_t kLastRow = 0x84;        // byte: rows minus one
constexpr uint16_t kCharHeight = 0x85;     // word
constexpr uint16_t kEgaInfo = 0x87;        // byte: video memory, adapter active
constexpr uint16_t kEgaSwitches = 0x88;    // byte: the adapter's switch settings
constexpr uint16_t kVgaFlags = 0x89;       // byte: scan lines, palette loading, grey summing
constexpr uint16_t kKbdStatus = 0x96;      // byte: 10h enhanced keyboard

}  // namespace machine::bda
