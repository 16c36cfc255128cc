// Paging (386 and later): 4 KiB pages through a page directory and page
// tables, and a software TLB of the translations made, flushed whole by a
// load of CR3 (or of CR0's PG) and a page at a time by INVLPG.
#pragma once
#include <cstdint>

namespace machine {

enum PageBits : uint32_t {
  kPagePresent = 1u << 0,
  kPageWritable = 1u << 1,
  kPageUser = 1u << 2,
  kPageAccessed = 1u << 5,
  kPageDirty = 1u << 6,
};

// #PF's error code: the page was present (a protection fault), the access
// was a write, it came from ring 3.
enum PageFaultBits : int32_t { kPfPresent = 1, kPfWrite = 2, kPfUser = 4 };

class Tlb {
 public:
  static constexpr unsigned kEntries = 256;
  struct Entry {
    uint32_t page = kEmpty;  // linear address >> 12
    uint32_t frame = 0;      // physical address of the page
    bool user = false;       // ring 3 may read it
    bool writable = false;   // the rights allow writes (at ring 3, or always with WP)
    bool dirty = false;      // D is set in the page table: a write needs no walk
  };
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;

  Entry& slot(uint32_t page) { return entries_[page % kEntries]; }
  void flush() {
    for (Entry& e : entries_) e.page = kEmpty;
  }
  void flush(uint32_t linear) {
    Entry& e = slot(linear >> 12);
    if (e.page == linear >> 12) e.page = kEmpty;
  }

 private:
  Entry entries_[kEntries];
};

}  // namespace machine
