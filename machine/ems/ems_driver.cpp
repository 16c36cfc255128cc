/*
 * Answers INT 67h for programs in the emulated machine: guest memory holds a device header and a
 * far jump, the jump lands in service, and service picks a handler by AH and puts its status back
 * in AH. The handlers share the handle table, whose page lists are drawn from the pool, and map_,
 * which records what each frame page shows. Every change of mapping goes through show, so map_ and
 * the memory aliases stay in step. A list or map given by the guest is read and checked whole
 * before the first page is shown, so a refused call leaves the mapping alone. A 56h call spans two
 * entries: map_and_go pushes the old list and call_returned pops it.
 */
#include "machine/ems/ems_driver.h"

#include <algorithm>
#include <cstring>

#include "machine/kernel/devices.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

// Programs see these values in AH, so they are fixed by the interface. kOverlapped is the odd one:
// the move was carried out all the same.
enum : uint8_t {
  kOk = 0x00,
  kBadHandle = 0x83,
  kBadFunction = 0x84,
  kNoHandles = 0x85,
  kContextSaved = 0x86,
  kMoreThanExist = 0x87,
  kMoreThanFree = 0x88,
  kZeroPages = 0x89,
  kBadLogical = 0x8A,
  kBadPhysical = 0x8B,
  kAlreadySaved = 0x8D,
  kNothingSaved = 0x8E,
  kBadSubfunction = 0x8F,
  kBadAttribute = 0x90,
  kUnsupported = 0x91,
  kOverlapped = 0x92,
  kPastHandle = 0x93,
  kRegionsOverlap = 0x94,
  kPastPage = 0x95,
  kOverOneMiB = 0x96,
  kExchangeOverlap = 0x97,
  kBadType = 0x98,
  kNoAltSets = 0x9A,
  kSetUndefined = 0x9D,
  kNameNotFound = 0xA0,
  kNameTaken = 0xA1,
  kWrapsOneMiB = 0xA2,
  kCorrupt = 0xA3,
  kDenied = 0xA4,
};

constexpr uint8_t kVersion = 0x40;
// A map in a caller's buffer: handle and page of each frame page, then a check word.
constexpr uint16_t kMapBytes = EmsDriver::kFramePages * 4 + 2;
// A nonzero start keeps cleared memory from passing as a partial map: a count of 0 sums to 4D53h,
// which a check word of 0 does not match.
constexpr uint16_t kCheckSeed = 0x4D53;
// 4 + 6 + 6 bytes: map_and_go pushes the first ten, and the return stub's PUSHF and far CALL push
// the last six.
constexpr uint16_t kCallStack = 16;  // the RETF address, the caller's frame, the stub's

}  // namespace

// The handle table gets its full size here and is not resized later, so pointers into it stay
// good. The page total is taken once, while the free count is asked of the pool on each call.
EmsDriver::EmsDriver(Machine& m, ExtendedPool& pool)
    : m_(m), pool_(pool), handles_(kHandles), total_pages_(pool.pieces(kPageKb)) {
  // Handle 0 is open from the start with no pages; allocate searches from 1 and so does not give
  // it out.
  handles_[0].open = true;
  Memory& mem = m.mem();
  // The device header, with the handler behind it in its segment.
  const uint16_t seg = kEmmDeviceSeg;
  mem.ww(seg, 0, 0xFFFF);
  mem.ww(seg, 2, 0xFFFF);
  mem.ww(seg, 4, 0xC000);  // character device, IOCTL
  mem.ww(seg, 6, 0x0012);
  mem.ww(seg, 8, 0x0012);
  mem.write(seg, 10, "EMMXXXX0", 8);
  mem.wb(seg, 0x12, 0xCB);  // strategy and interrupt: RETF
  const FarPtr stub = m.add_native([this](Regs& r) { service(r); });
  // EAh is a far JMP, offset before segment. The INT 67h frame stays on the stack untouched for
  // the native routine.
  const uint8_t jump[] = {0xEA, uint8_t(stub.off), uint8_t(stub.off >> 8), uint8_t(stub.seg), uint8_t(stub.seg >> 8)};
  mem.write(seg, 0x14, jump, sizeof jump);
  // The vector must lie in the header's segment, since programs find the manager by reading the
  // name at offset 0Ah of the segment INT 67h points to.
  m.set_vector(0x67, {seg, 0x14});
  const FarPtr back = m.add_native([this](Regs& r) { call_returned(r); });
  // PUSHF and CALL FAR build the frame of an interrupt around the native routine, and the closing
  // IRET takes the frame that map_and_go left for the caller.
  const uint8_t ret[] = {0x9C, 0x9A, uint8_t(back.off), uint8_t(back.off >> 8), uint8_t(back.seg), uint8_t(back.seg >> 8), 0xCF};
  mem.write(seg, kCallReturnOff, ret, sizeof ret);
  call_return_ = {seg, kCallReturnOff};
  // Last in DOS's device chain.
  FarPtr d = {Kernel::kDataSeg, Kernel::kNulDevice};
  // A link offset of FFFFh ends the chain. Both words of the next link are read through the old
  // pointer before it changes, and the bound of 64 stops a chain that loops.
  for (int n = 0; n < 64 && mem.rw(d.seg, d.off) != 0xFFFF; ++n) d = {mem.rw(d.seg, uint16_t(d.off + 2)), mem.rw(d.seg, d.off)};
  mem.ww(d.seg, d.off, 0);
  mem.ww(d.seg, uint16_t(d.off + 2), seg);
  m.kernel().set_upper_memory(without_frame(Arena::default_umbs()), nullptr);
}

// With the frame at E000h up to F000h, a region C800h-F800h becomes C800h-E000h and F000h-F800h,
// and one clear of the frame passes whole. What is shorter than 4 paragraphs is dropped.
std::vector<UmbRegion> EmsDriver::without_frame(const std::vector<UmbRegion>& umbs) {
  constexpr uint16_t lo = kFrameSeg, hi = kFrameSeg + kFramePages * (kPageBytes >> 4);
  std::vector<UmbRegion> out;
  for (const UmbRegion& u : umbs) {
    if (u.start < lo && u.start + 4 <= std::min(u.end, lo)) out.push_back({u.start, std::min(u.end, lo)});
    if (u.end > hi && std::max(u.start, hi) + 4 <= u.end) out.push_back({std::max(u.start, hi), u.end});
  }
  return out;
}

void EmsDriver::service(Regs& r) {
  uint8_t status = kOk;
  switch (r.ah()) {
    case 0x40: break;
    case 0x41: r.bx = kFrameSeg; break;
    case 0x42:
      // BX and DX hold 16 bits, so larger counts are cut to FFFFh rather than wrapping to a small
      // number.
      r.bx = uint16_t(std::min<uint32_t>(pool_.pieces(kPageKb), 0xFFFF));
      r.dx = uint16_t(std::min<uint32_t>(total_pages_, 0xFFFF));
      break;
    case 0x43: status = allocate(r, false); break;
    case 0x44: status = map_one(r); break;
    case 0x45: status = release(r); break;
    case 0x46: r.set_al(kVersion); break;
    case 0x47: status = save(r, false); break;
    case 0x48: status = save(r, true); break;
    case 0x4B: r.bx = open_handles(); break;
    case 0x4C:
    case 0x4D: status = handle_pages(r); break;
    case 0x4E: status = page_map(r); break;
    case 0x4F: status = partial_map(r); break;
    case 0x50: status = map_many(r); break;
    case 0x51: status = reallocate(r); break;
    case 0x52: status = attribute(r); break;
    case 0x53: status = handle_name(r); break;
    case 0x54: status = directory(r); break;
    case 0x55:
    case 0x56: status = map_and_go(r, r.ah() == 0x56); break;
    case 0x57: status = move(r); break;
    case 0x58: status = mappable(r); break;
    case 0x59: status = hardware(r); break;
    // Both sub-functions allocate alike, as raw and logical pages have the same size; unlike 43h,
    // zero pages are allowed.
    case 0x5A: status = r.al() <= 1 ? allocate(r, true) : uint8_t(kBadSubfunction); break;
    case 0x5B: status = alternate(r); break;
    case 0x5C: break;  // nothing survives a warm boot here
    case 0x5D: status = os_functions(r); break;
    default: status = kBadFunction; break;  // 49h and 4Ah are retired
  }
  // AH is written last because handlers still read the function number from it. After 55h or 56h
  // CS:IP already points at the target, which thus starts with the status in AH.
  r.set_ah(status);
}

// Eight zero bytes are the empty name, and a handle with any other name outlives its owner. A
// saved map does not hold the handle here as it does in release.
void EmsDriver::process_ended(uint16_t psp) {
  for (uint16_t h = 1; h < kHandles; ++h) {
    Handle& x = handles_[h];
    static constexpr uint8_t kUnnamed[8] = {};
    if (x.open && x.owner == psp && !std::memcmp(x.name, kUnnamed, 8)) close(h);
  }
}

// Handle numbers come straight from guest registers, so both range and open state are tested; null
// means a bad handle.
EmsDriver::Handle* EmsDriver::handle(uint16_t h) { return h < kHandles && handles_[h].open ? &handles_[h] : nullptr; }

uint16_t EmsDriver::open_handles() const {
  return uint16_t(std::count_if(handles_.begin(), handles_.end(), [](const Handle& x) { return x.open; }));
}

// The slot must be valid or wholly unmapped, as nothing is checked here. Page starts are in KB, so
// a page at 1104 is aliased from 1104 << 10 = 114000h; aliasing the frame address to itself brings
// its own memory back.
void EmsDriver::show(int physical, Slot s) {
  Slot& now = map_[size_t(physical)];
  if (now.handle == s.handle && now.page == s.page) return;  // it shows that page already
  const uint32_t at = frame_address(physical);
  m_.mem().alias(at, s.handle == kNone ? at : handles_[s.handle].pages[s.page] << 10, kPageBytes);
  now = s;
}

// Frame pages that show pages of h from logical page `from` on show their own memory again.
void EmsDriver::unmap_handle_pages(uint16_t h, size_t from) {
  for (int p = 0; p < kFramePages; ++p)
    if (map_[size_t(p)].handle == h && map_[size_t(p)].page >= from) show(p, Slot{});
}

void EmsDriver::close(uint16_t h) {
  // Unmap before the pages are given back. Otherwise the frame would go on showing memory the pool
  // may give to another, and a later handle with this number could match the stale slot in show
  // and not be mapped.
  unmap_handle_pages(h, 0);
  Handle& x = handles_[h];
  for (uint32_t kb : x.pages) pool_.give(kb, kPageKb);
  x = Handle{};
  if (h == 0) x.open = true;  // the system's handle stays, empty
}

// An unmapped slot must have kNone in both fields. Slots from guest buffers or saved maps need
// this test because their handle may have been closed or shrunk since.
bool EmsDriver::valid(Slot s) const {
  if (s.handle == kNone) return s.page == kNone;
  return s.handle < kHandles && handles_[s.handle].open && s.page < handles_[s.handle].pages.size();
}

// --- allocation --------------------------------------------------------------

uint8_t EmsDriver::allocate(Regs& r, bool zero_ok) {
  const uint16_t n = r.bx;
  if (n == 0 && !zero_ok) return kZeroPages;
  if (n > total_pages_) return kMoreThanExist;
  // The loop below dereferences what take returns, so enough free pages must be there before it
  // starts.
  if (n > pool_.pieces(kPageKb)) return kMoreThanFree;
  uint16_t h = 1;
  while (h < kHandles && handles_[h].open) ++h;
  // The search ends before a page is taken, so running out of handles leaves nothing to give back.
  if (h == kHandles) return kNoHandles;
  Handle& x = handles_[h];
  x = Handle{};
  x.open = true;
  // process_ended finds the handle by this owner.
  x.owner = m_.kernel().current_psp();
  for (uint16_t i = 0; i < n; ++i) x.pages.push_back(*pool_.take(kPageKb, kPageKb));
  r.dx = h;
  return kOk;
}

uint8_t EmsDriver::release(Regs& r) {
  Handle* x = handle(r.dx);
  if (!x) return kBadHandle;
  // The saved map must be restored with 48h before the handle can go.
  if (x->saved) return kContextSaved;
  close(r.dx);
  return kOk;
}

uint8_t EmsDriver::reallocate(Regs& r) {
  Handle* x = handle(r.dx);
  if (!x) return kBadHandle;
  const uint16_t n = r.bx;
  // Set before the checks, so a refused call still reports the present size.
  r.bx = uint16_t(x->pages.size());
  if (n > total_pages_) return kMoreThanExist;
  // Only the growth must be free: going from 5 pages to 8 needs 3. The first comparison keeps the
  // unsigned difference from wrapping when shrinking.
  if (n > x->pages.size() && n - x->pages.size() > pool_.pieces(kPageKb)) return kMoreThanFree;
  if (n < x->pages.size()) {
    // Shrinking from 5 pages to 2 unmaps logical pages 2 to 4 before they go back to the pool;
    // frame pages showing 0 or 1 are untouched.
    unmap_handle_pages(r.dx, n);
    for (size_t i = n; i < x->pages.size(); ++i) pool_.give(x->pages[i], kPageKb);
    x->pages.resize(n);
  }
  while (x->pages.size() < n) x->pages.push_back(*pool_.take(kPageKb, kPageKb));
  r.bx = n;
  return kOk;
}

uint8_t EmsDriver::handle_pages(Regs& r) {
  if (r.ah() == 0x4C) {
    Handle* x = handle(r.dx);
    if (!x) return kBadHandle;
    r.bx = uint16_t(x->pages.size());
    return kOk;
  }
  uint16_t n = 0;
  for (uint16_t h = 0; h < kHandles; ++h) {
    if (!handles_[h].open) continue;
    // Four bytes per open handle, closed ones leaving no gap, so the caller's buffer may need up
    // to 255 * 4 = 1020 bytes. Offsets wrap within the segment.
    m_.mem().ww(r.es, uint16_t(r.di + n * 4), h);
    m_.mem().ww(r.es, uint16_t(r.di + n * 4 + 2), uint16_t(handles_[h].pages.size()));
    ++n;
  }
  r.bx = n;
  return kOk;
}

// --- mapping -------------------------------------------------------------------

uint8_t EmsDriver::read_entries(uint16_t h, uint16_t seg, uint16_t off, uint32_t n, bool by_segment,
                                std::vector<Entry>* out) {
  const Handle* x = handle(h);
  if (!x) return kBadHandle;
  Memory& mem = m_.mem();
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t page = mem.rw(seg, uint16_t(off + i * 4));
    const uint16_t where = mem.rw(seg, uint16_t(off + i * 4 + 2));
    int p = where;
    if (by_segment) {
      // E800h gives 800h / 400h = 2, and E810h leaves a remainder and is turned into an
      // out-of-range number. The test for segments below the frame is needed because DC00h would
      // give -1, which the range check lets through.
      p = (where - kFrameSeg) / (kPageBytes >> 4);
      if (where < kFrameSeg || (where - kFrameSeg) % (kPageBytes >> 4)) p = kFramePages;
    }
    if (p >= kFramePages) return kBadPhysical;
    // kNone asks for an unmap and is exempt from the page range; on an error the entries gathered
    // so far are not to be used.
    if (page != kNone && page >= x->pages.size()) return kBadLogical;
    out->push_back({page, p});
  }
  return kOk;
}

void EmsDriver::apply(uint16_t h, const std::vector<Entry>& entries) {
  // Entries are shown in list order, so a frame page listed twice ends with the last one.
  for (const Entry& e : entries) show(e.physical, e.page == kNone ? Slot{} : Slot{h, e.page});
}

uint8_t EmsDriver::map_one(Regs& r) {
  // An open handle is needed even to unmap a page.
  const Handle* x = handle(r.dx);
  if (!x) return kBadHandle;
  if (r.al() >= kFramePages) return kBadPhysical;
  if (r.bx != kNone && r.bx >= x->pages.size()) return kBadLogical;
  show(r.al(), r.bx == kNone ? Slot{} : Slot{r.dx, r.bx});
  return kOk;
}

uint8_t EmsDriver::map_many(Regs& r) {
  if (r.al() > 1) return kBadSubfunction;
  std::vector<Entry> entries;
  if (uint8_t e = read_entries(r.dx, r.ds, r.si, r.cx, r.al() == 1, &entries)) return e;
  apply(r.dx, entries);
  return kOk;
}

uint8_t EmsDriver::save(Regs& r, bool restore) {
  Handle* x = handle(r.dx);
  if (!x) return kBadHandle;
  if (!restore) {
    if (x->saved) return kAlreadySaved;
    x->saved = true;
    // All four frame pages are kept, whichever handles they show; the handle only names the place
    // of storage, and it holds one map at a time.
    x->saved_map = map_;
    return kOk;
  }
  if (!x->saved) return kNothingSaved;
  // The saved map can be restored once, and from here the handle may be released.
  x->saved = false;
  for (int p = 0; p < kFramePages; ++p) {
    const Slot s = x->saved_map[size_t(p)];
    show(p, valid(s) ? s : Slot{});  // a page freed meanwhile is left unmapped
  }
  return kOk;
}

void EmsDriver::write_map(uint16_t seg, uint16_t off, const Map& map) {
  uint16_t check = kCheckSeed;
  for (int p = 0; p < kFramePages; ++p) {
    m_.mem().ww(seg, uint16_t(off + p * 4), map[size_t(p)].handle);
    m_.mem().ww(seg, uint16_t(off + p * 4 + 2), map[size_t(p)].page);
    // Different weights tell handle from page: handle 1 with page 2 adds 17, handle 2 with page 1
    // adds 13. With handle 1, page 0 in the first frame page and the rest unmapped, the word is
    // 4D53h + 3 - 30 = 4D38h, modulo 65536.
    check = uint16_t(check + map[size_t(p)].handle * 3 + map[size_t(p)].page * 7);
  }
  m_.mem().ww(seg, uint16_t(off + kFramePages * 4), check);
}

// Slots are stored as they are read, so after false the map may be half filled and must be
// dropped. A matching check word is not enough, since a handle may have been released after the
// map was written.
bool EmsDriver::read_map(uint16_t seg, uint16_t off, Map* map) {
  uint16_t check = kCheckSeed;
  for (int p = 0; p < kFramePages; ++p) {
    Slot s{m_.mem().rw(seg, uint16_t(off + p * 4)), m_.mem().rw(seg, uint16_t(off + p * 4 + 2))};
    if (!valid(s)) return false;
    (*map)[size_t(p)] = s;
    check = uint16_t(check + s.handle * 3 + s.page * 7);
  }
  return m_.mem().rw(seg, uint16_t(off + kFramePages * 4)) == check;
}

uint8_t EmsDriver::page_map(Regs& r) {
  Map next;
  switch (r.al()) {
    case 0x00: write_map(r.es, r.di, map_); return kOk;
    case 0x01:
    case 0x02:
      // The new map is read before the old one is written, so both pointers may name the same
      // buffer; the old one is written before show changes map_.
      if (!read_map(r.ds, r.si, &next)) return kCorrupt;
      if (r.al() == 0x02) write_map(r.es, r.di, map_);
      for (int p = 0; p < kFramePages; ++p) show(p, next[size_t(p)]);
      return kOk;
    case 0x03: r.set_al(kMapBytes); return kOk;
    default: return kBadSubfunction;
  }
}

// 4Fh: a count, then per page its segment, handle and logical page, then a check word.
uint8_t EmsDriver::partial_map(Regs& r) {
  Memory& mem = m_.mem();
  // Any segment that starts no frame page comes back as kFramePages; FC00h, for one, gives 7 and
  // is cut to 4.
  auto physical = [](uint16_t seg) {
    if (seg < kFrameSeg || (seg - kFrameSeg) % (kPageBytes >> 4)) return kFramePages;
    return std::min<int>((seg - kFrameSeg) / (kPageBytes >> 4), kFramePages);
  };
  switch (r.al()) {
    case 0x00: {
      const uint16_t n = mem.rw(r.ds, r.si);
      if (n > kFramePages) return kCorrupt;
      // The segments are all checked before the first write to ES:DI, so a bad one leaves the
      // caller's buffer as it was.
      std::vector<int> pages;
      for (uint16_t i = 0; i < n; ++i) {
        int p = physical(mem.rw(r.ds, uint16_t(r.si + 2 + i * 2)));
        if (p >= kFramePages) return kBadPhysical;
        pages.push_back(p);
      }
      uint16_t check = kCheckSeed;
      mem.ww(r.es, r.di, n);
      for (uint16_t i = 0; i < n; ++i) {
        const Slot s = map_[size_t(pages[i])];
        const uint16_t at = uint16_t(r.di + 2 + i * 6);
        mem.ww(r.es, at, uint16_t(kFrameSeg + pages[i] * (kPageBytes >> 4)));
        mem.ww(r.es, uint16_t(at + 2), s.handle);
        mem.ww(r.es, uint16_t(at + 4), s.page);
        // The frame page number is in the sum too, as the entries name their own places here.
        check = uint16_t(check + pages[i] + s.handle * 3 + s.page * 7);
      }
      mem.ww(r.es, uint16_t(r.di + 2 + n * 6), check);
      return kOk;
    }
    case 0x01: {
      const uint16_t n = mem.rw(r.ds, r.si);
      if (n > kFramePages) return kCorrupt;
      std::vector<std::pair<int, Slot>> next;
      uint16_t check = kCheckSeed;
      for (uint16_t i = 0; i < n; ++i) {
        const uint16_t at = uint16_t(r.si + 2 + i * 6);
        const int p = physical(mem.rw(r.ds, at));
        const Slot s{mem.rw(r.ds, uint16_t(at + 2)), mem.rw(r.ds, uint16_t(at + 4))};
        if (p >= kFramePages || !valid(s)) return kCorrupt;
        next.push_back({p, s});
        check = uint16_t(check + p + s.handle * 3 + s.page * 7);
      }
      // The sum must be formed just as sub-function 00h forms it; only then is the first page
      // shown.
      if (mem.rw(r.ds, uint16_t(r.si + 2 + n * 6)) != check) return kCorrupt;
      for (const auto& [p, s] : next) show(p, s);
      return kOk;
    }
    case 0x02:
      if (r.bx > kFramePages) return kBadPhysical;
      // A count word, 6 bytes per page and the check word: 2 pages take 2 + 12 + 2 = 16 bytes.
      r.set_al(uint8_t(2 + r.bx * 6 + 2));
      return kOk;
    default: return kBadSubfunction;
  }
}

// 55h maps and jumps; 56h maps, calls, and maps the old list back when the
// target returns (call_returned).
uint8_t EmsDriver::map_and_go(Regs& r, bool call) {
  if (call && r.al() == 0x02) {
    r.bx = kCallStack;
    return kOk;
  }
  if (r.al() > 1) return kBadSubfunction;
  Memory& mem = m_.mem();
  // The block at DS:SI holds the target at 0, the new list's length at 4 and its address at 5; 56h
  // adds the old list's length at 9 and address at 10. All of it is read before apply, since
  // mapping could replace the memory it lies in.
  const FarPtr target = {mem.rw(r.ds, uint16_t(r.si + 2)), mem.rw(r.ds, r.si)};
  std::vector<Entry> next, old;
  if (uint8_t e = read_entries(r.dx, mem.rw(r.ds, uint16_t(r.si + 7)), mem.rw(r.ds, uint16_t(r.si + 5)),
                               mem.rb(r.ds, uint16_t(r.si + 4)), r.al() == 1, &next))
    return e;
  if (call) {
    if (uint8_t e = read_entries(r.dx, mem.rw(r.ds, uint16_t(r.si + 12)), mem.rw(r.ds, uint16_t(r.si + 10)),
                                 mem.rb(r.ds, uint16_t(r.si + 9)), r.al() == 1, &old))
      return e;
    // The target RETFs to the stub, whose IRET goes back to the caller.
    r.sp = uint16_t(r.sp - 10);
    // From SP upward lie the stub's address, which the target's RETF takes, then IP, CS and flags
    // for the stub's IRET.
    mem.ww(r.ss, r.sp, call_return_.off);
    mem.ww(r.ss, uint16_t(r.sp + 2), call_return_.seg);
    mem.ww(r.ss, uint16_t(r.sp + 4), r.ip);
    mem.ww(r.ss, uint16_t(r.sp + 6), r.cs);
    mem.ww(r.ss, uint16_t(r.sp + 8), r.flags);
    // Pushed only once both lists have passed. Nested calls return in reverse order, so the last
    // entry belongs to the innermost.
    calls_.push_back({r.dx, std::move(old)});
  }
  apply(r.dx, next);
  r.cs = target.seg;
  r.ip = target.off;
  return kOk;
}

void EmsDriver::call_returned(Regs& r) {
  if (calls_.empty()) return r.set_ah(kBadFunction);
  PendingCall c = std::move(calls_.back());
  calls_.pop_back();
  // The target may have released or shrunk the handle meanwhile. Entries for pages that are gone
  // are skipped, and the others are still put back.
  if (handle(c.handle)) {
    for (const Entry& e : c.old_map)
      if (e.page == kNone || e.page < handles_[c.handle].pages.size()) show(e.physical, e.page == kNone ? Slot{} : Slot{c.handle, e.page});
  }
  r.set_ah(kOk);
}

// --- moves ---------------------------------------------------------------------

// The linear pieces of a 57h region: conventional memory is one, expanded
// memory a piece per logical page it touches.
uint8_t EmsDriver::pieces(const Region& g, uint32_t length, std::vector<Piece>* out) {
  if (g.type == 0) {
    const uint32_t at = (uint32_t(g.where) << 4) + g.offset;
    // FFFFh:0010h is 100000h, so even one byte there is refused instead of wrapping to address 0.
    if (at + length > Memory::kOneMiB) return kWrapsOneMiB;
    if (length) out->push_back({at, length});
    return kOk;
  }
  const Handle* x = handle(g.handle);
  if (!x) return kBadHandle;
  if (g.offset >= kPageBytes) return kPastPage;
  if (g.where >= x->pages.size()) return kBadLogical;
  // Done in 64 bits to avoid overflow. With 2 pages, page 1 at offset 3FF0h and length 20h ends at
  // 8010h, past 8000h, and is refused.
  if (uint64_t(g.where) * kPageBytes + g.offset + length > x->pages.size() * uint64_t(kPageBytes)) return kPastHandle;
  uint32_t page = g.where, off = g.offset;
  // Neighbouring logical pages need not adjoin in the pool, so the region is cut at page ends: 16
  // bytes from offset 3FF8h become two pieces of 8.
  while (length) {
    const uint32_t n = std::min(length, kPageBytes - off);
    out->push_back({(x->pages[page] << 10) + off, n});
    length -= n;
    off = 0;
    ++page;
  }
  return kOk;
}

uint8_t EmsDriver::move(Regs& r) {
  if (r.al() > 1) return kBadSubfunction;
  const bool exchange = r.al() == 1;
  Memory& mem = m_.mem();
  const uint16_t ds = r.ds, si = r.si;
  const uint32_t length = mem.rw(ds, si) | uint32_t(mem.rw(ds, uint16_t(si + 2))) << 16;
  auto region = [&](uint16_t at) {
    return Region{mem.rb(ds, uint16_t(si + at)), mem.rw(ds, uint16_t(si + at + 1)), mem.rw(ds, uint16_t(si + at + 3)),
                  mem.rw(ds, uint16_t(si + at + 5))};
  };
  // Each region takes 7 bytes, a type byte and three words, after the 4-byte length; the whole
  // block is 18 bytes.
  const Region src = region(4), dst = region(0x0B);
  if (src.type > 1 || dst.type > 1) return kBadType;
  // Tested before pieces is called, which keeps its 32-bit sum of address and length from
  // overflowing.
  if (length > Memory::kOneMiB) return kOverOneMiB;
  std::vector<Piece> from, to;
  if (uint8_t e = pieces(src, length, &from)) return e;
  if (uint8_t e = pieces(dst, length, &to)) return e;
  // Conventional memory that shows a page of the expanded region through the frame.
  for (const Region* conv : {&src, &dst}) {
    const Region* exp = conv == &src ? &dst : &src;
    if (conv->type != 0 || exp->type != 1 || length == 0) continue;
    const uint32_t at = (uint32_t(conv->where) << 4) + conv->offset;
    // From page 1, offset 3FF0h, 20h bytes reach page 1 + 400Fh / 4000h = 2. The frame and the
    // page behind it have different linear addresses, so the piece comparison further down would
    // miss this overlap. Length 0 is skipped above, as length - 1 would wrap.
    const uint32_t last_page = uint32_t(exp->where) + (exp->offset + length - 1) / kPageBytes;
    for (int p = 0; p < kFramePages; ++p) {
      const Slot s = map_[size_t(p)];
      if (s.handle == exp->handle && s.page >= exp->where && s.page <= last_page &&
          at < frame_address(p) + kPageBytes && frame_address(p) < at + length)
        return kRegionsOverlap;
    }
  }
  bool overlap = false;
  // Ranges are half open, so pieces that merely touch do not count as overlapping.
  for (const Piece& a : from)
    for (const Piece& b : to) overlap |= a.at < b.at + b.n && b.at < a.at + a.n;
  if (overlap && exchange) return kExchangeOverlap;
  // Read the source whole first: overlapping moves come out as if copied in
  // the safe direction.
  auto gather = [&](const std::vector<Piece>& ps) {
    std::vector<uint8_t> buf;
    buf.reserve(length);
    for (const Piece& p : ps) {
      buf.resize(buf.size() + p.n);
      mem.read_linear(p.at, buf.data() + buf.size() - p.n, p.n);
    }
    return buf;
  };
  auto scatter = [&](const std::vector<Piece>& ps, const std::vector<uint8_t>& buf) {
    size_t i = 0;
    for (const Piece& p : ps) {
      mem.write_linear(p.at, buf.data() + i, p.n);
      i += p.n;
    }
  };
  const std::vector<uint8_t> a = gather(from);
  // The source is already held in a, so its place can take the destination's bytes before the
  // destination is overwritten.
  if (exchange) scatter(from, gather(to));
  scatter(to, a);
  return overlap ? kOverlapped : kOk;
}

// --- names, attributes, queries ----------------------------------------------------

uint8_t EmsDriver::attribute(Regs& r) {
  switch (r.al()) {
    case 0x00:
      if (!handle(r.dx)) return kBadHandle;
      r.set_al(0);  // volatile
      return kOk;
    case 0x01:
      if (!handle(r.dx)) return kBadHandle;
      if (r.bl() > 1) return kBadAttribute;
      // Asking for volatile is granted, being what a handle is anyway; non-volatile is refused.
      return r.bl() == 0 ? kOk : kUnsupported;
    case 0x02: r.set_al(0); return kOk;  // volatile handles only
    default: return kBadSubfunction;
  }
}

uint8_t EmsDriver::handle_name(Regs& r) {
  if (r.al() > 1) return kBadSubfunction;
  Handle* x = handle(r.dx);
  if (!x) return kBadHandle;
  if (r.al() == 0) {
    m_.mem().write(r.es, r.di, x->name, 8);
    return kOk;
  }
  uint8_t name[8];
  m_.mem().read(r.ds, r.si, name, 8);
  static constexpr uint8_t kUnnamed[8] = {};
  // Eight zero bytes take the name away, and many handles may be unnamed at once, so only a real
  // name is compared. The handle itself is left out, so giving it the same name again succeeds.
  if (std::memcmp(name, kUnnamed, 8))
    for (uint16_t h = 0; h < kHandles; ++h)
      if (h != r.dx && handles_[h].open && !std::memcmp(handles_[h].name, name, 8)) return kNameTaken;
  std::memcpy(x->name, name, 8);
  return kOk;
}

uint8_t EmsDriver::directory(Regs& r) {
  switch (r.al()) {
    case 0x00: {
      uint8_t n = 0;
      for (uint16_t h = 0; h < kHandles; ++h) {
        if (!handles_[h].open) continue;
        // Ten bytes per open handle, number then name, up to 2550 for all 255; that count still
        // fits AL.
        const uint16_t at = uint16_t(r.di + n * 10);
        m_.mem().ww(r.es, at, h);
        m_.mem().write(r.es, uint16_t(at + 2), handles_[h].name, 8);
        ++n;
      }
      r.set_al(n);
      return kOk;
    }
    case 0x01: {
      uint8_t name[8];
      m_.mem().read(r.ds, r.si, name, 8);
      static constexpr uint8_t kUnnamed[8] = {};
      // The empty name would match the first unnamed handle, so it is refused before the search.
      if (!std::memcmp(name, kUnnamed, 8)) return kNameTaken;
      for (uint16_t h = 0; h < kHandles; ++h)
        if (handles_[h].open && !std::memcmp(handles_[h].name, name, 8)) {
          r.dx = h;
          return kOk;
        }
      return kNameNotFound;
    }
    case 0x02: r.bx = kHandles; return kOk;
    default: return kBadSubfunction;
  }
}

uint8_t EmsDriver::mappable(Regs& r) {
  if (r.al() > 1) return kBadSubfunction;
  // The entries run upward by segment: E000h, E400h, E800h, EC00h with pages 0 to 3. Sub-function
  // 01h returns only the count.
  if (r.al() == 0)
    for (int p = 0; p < kFramePages; ++p) {
      m_.mem().ww(r.es, uint16_t(r.di + p * 4), uint16_t(kFrameSeg + p * (kPageBytes >> 4)));
      m_.mem().ww(r.es, uint16_t(r.di + p * 4 + 2), uint16_t(p));
    }
  r.cx = kFramePages;
  return kOk;
}

uint8_t EmsDriver::hardware(Regs& r) {
  switch (r.al()) {
    case 0x00: {
      if (!os_enabled_) return kDenied;
      // The first word is the raw page size in paragraphs, 400h for 16 KB; the third is the size
      // of a map save area, 18 bytes.
      const uint16_t words[5] = {kPageBytes >> 4, 0, kMapBytes, 0, 0};
      for (int i = 0; i < 5; ++i) m_.mem().ww(r.es, uint16_t(r.di + i * 2), words[i]);
      return kOk;
    }
    case 0x01:
      r.bx = uint16_t(std::min<uint32_t>(pool_.pieces(kPageKb), 0xFFFF));
      r.dx = uint16_t(std::min<uint32_t>(total_pages_, 0xFFFF));
      return kOk;
    default: return kBadSubfunction;
  }
}

// No alternate register sets: set 0 with a context save area in the
// caller's memory is all there is, as a manager in software has it.
uint8_t EmsDriver::alternate(Regs& r) {
  // An unknown sub-function is reported as such even while the OS functions are disabled.
  if (r.al() > 8) return kBadSubfunction;
  if (!os_enabled_) return kDenied;
  switch (r.al()) {
    case 0x00:
      // The current map is stored in the area before its address is returned; 0:0 means that none
      // was set.
      if (context_area_.seg || context_area_.off) write_map(context_area_.seg, context_area_.off, map_);
      r.es = context_area_.seg;
      r.di = context_area_.off;
      r.set_bl(0);
      return kOk;
    case 0x01: {
      if (r.bl() != 0) return kNoAltSets;
      // The area must already hold a good map, which is shown at once; a corrupt one leaves the
      // old area in force. 0:0 forgets the area and leaves the mapping alone.
      if (r.es || r.di) {
        Map next;
        if (!read_map(r.es, r.di, &next)) return kCorrupt;
        for (int p = 0; p < kFramePages; ++p) show(p, next[size_t(p)]);
      }
      context_area_ = {r.es, r.di};
      return kOk;
    }
    case 0x02: r.dx = kMapBytes; return kOk;
    case 0x03:
    case 0x05: r.set_bl(0); return kOk;  // none to give
    case 0x06:
    case 0x07: return kNoAltSets;
    default: return r.bl() == 0 ? kOk : kSetUndefined;  // 04h, 08h
  }
}

// The first caller of 5Dh gets the access key; later calls must give it.
uint8_t EmsDriver::os_functions(Regs& r) {
  if (r.al() > 2) return kBadSubfunction;
  const uint32_t given = uint32_t(r.bx) << 16 | r.cx;
  if (!key_issued_) {
    if (r.al() == 2) return kDenied;
    // The low bit is set, so the key is not 0. It goes back in BX:CX, high word first, and this
    // first call is not checked for one.
    key_ = uint32_t(m_.now_us() * 2654435761u) | 1;
    key_issued_ = true;
    r.bx = uint16_t(key_ >> 16);
    r.cx = uint16_t(key_);
    os_enabled_ = r.al() == 0;
    return kOk;
  }
  if (given != key_) return kDenied;
  if (r.al() == 2) {
    // Giving the key back turns the functions on, and the next caller counts as the first again
    // and gets a new key.
    key_issued_ = false;
    os_enabled_ = true;
  } else {
    os_enabled_ = r.al() == 0;
  }
  return kOk;
}

}  // namespace machine
