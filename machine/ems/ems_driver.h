// The expanded-memory manager built into the machine (LIM EMS 4.0): 16 KiB
// logical pages taken from extended memory, shown in a 64 KiB page frame at
// E000h carved out of upper memory. A map shows the page itself there (the
// memory map's four entries of the frame page point at it), so a page mapped
// twice is one memory and a map costs no copy. Found as the EMMXXXX0 device, whose header
// heads the segment of the INT 67h handler.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine/cpu/regs.h"
#include "machine/kernel/arena.h"
#include "machine/machine.h"
#include "machine/memory/extended_pool.h"

namespace machine {

class EmsDriver {
 public:
  static constexpr uint16_t kFrameSeg = 0xE000;
  static constexpr int kFramePages = 4;
  static constexpr uint32_t kPageBytes = 0x4000, kPageKb = 16;
  static constexpr uint16_t kHandles = 255;  // handle 0, the system's, included
  static constexpr uint16_t kNone = 0xFFFF;
  // In the device's segment: where 56h's target returns to, to have the old map put back.
  static constexpr uint16_t kCallReturnOff = 0x0020;

  EmsDriver(Machine& m, ExtendedPool& pool);

  // Upper-memory regions less the page frame.
  static std::vector<UmbRegion> without_frame(const std::vector<UmbRegion>& umbs);

  // INT 67h: AH the function, AL the sub-function; status in AH.
  void service(Regs& r);
  // Unnamed handles of a process that ended (and stays no resident) are freed.
  void process_ended(uint16_t psp);

 private:
  struct Slot {
    uint16_t handle = kNone, page = kNone;  // kNone: unmapped
  };
  using Map = std::array<Slot, kFramePages>;
  struct Handle {
    bool open = false;
    std::vector<uint32_t> pages;  // the KB where each logical page starts
    uint8_t name[8] = {};
    bool saved = false;
    Map saved_map;
    uint16_t owner = 0;
  };
  // A map entry of 44h, 50h, 55h, 56h: logical page (kNone: unmap), physical page.
  struct Entry {
    uint16_t page;
    int physical;
  };
  // A region of 57h as linear pieces.
  struct Region {
    uint8_t type;
    uint16_t handle, offset, where;
  };
  struct Piece {
    uint32_t at, n;
  };
  // The map that 56h restores when its target returns.
  struct PendingCall {
    uint16_t handle;
    std::vector<Entry> old_map;
  };

  Handle* handle(uint16_t h);
  uint16_t open_handles() const;
  uint32_t frame_address(int physical) const { return (uint32_t(kFrameSeg) << 4) + uint32_t(physical) * kPageBytes; }
  void show(int physical, Slot s);
  void unmap_handle_pages(uint16_t h, size_t from);
  void close(uint16_t h);

  uint8_t allocate(Regs& r, bool zero_ok);
  uint8_t map_one(Regs& r);
  uint8_t release(Regs& r);
  uint8_t save(Regs& r, bool restore);
  uint8_t handle_pages(Regs& r);
  uint8_t page_map(Regs& r);
  uint8_t partial_map(Regs& r);
  uint8_t map_many(Regs& r);
  uint8_t reallocate(Regs& r);
  uint8_t attribute(Regs& r);
  uint8_t handle_name(Regs& r);
  uint8_t directory(Regs& r);
  uint8_t map_and_go(Regs& r, bool call);
  void call_returned(Regs& r);
  uint8_t move(Regs& r);
  uint8_t mappable(Regs& r);
  uint8_t hardware(Regs& r);
  uint8_t alternate(Regs& r);
  uint8_t os_functions(Regs& r);

  // Map entries read from memory and checked whole; 0 or the status.
  uint8_t read_entries(uint16_t h, uint16_t seg, uint16_t off, uint32_t n, bool by_segment, std::vector<Entry>* out);
  void apply(uint16_t h, const std::vector<Entry>& entries);
  // The whole map as 4Eh and 5Bh keep it in a caller's buffer.
  void write_map(uint16_t seg, uint16_t off, const Map& map);
  bool read_map(uint16_t seg, uint16_t off, Map* map);
  bool valid(Slot s) const;
  uint8_t pieces(const Region& g, uint32_t length, std::vector<Piece>* out);

  Machine& m_;
  ExtendedPool& pool_;
  std::vector<Handle> handles_;
  Map map_;
  uint32_t total_pages_ = 0;
  std::vector<PendingCall> calls_;
  FarPtr call_return_;
  FarPtr context_area_;  // 5B01h with BL 0
  bool os_enabled_ = true;
  bool key_issued_ = false;
  uint32_t key_ = 0;
};

}  // namespace machine
