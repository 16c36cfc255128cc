/*
 * Keeps the allocator's whole block list inside machine memory, as headers that each lead to the
 * next through their size. Walks start at kFirstMcb and stop at a 'Z' header or report a trashed
 * arena when a header is invalid. Allocation searches for a free block and splits it, while
 * freeing only clears the owner; free neighbours are merged later, by a search or a resize. The
 * system block at kLinkMcb joins conventional to upper memory, and its type decides whether
 * allocation crosses over.
 */
#include "machine/kernel/arena.h"

#include <algorithm>

namespace machine {

void Mcb::set_name(const std::string& name) {
  for (uint16_t i = 0; i < 8; ++i) mem.wb(seg, uint16_t(8 + i), i < name.size() ? uint8_t(name[i]) : 0);
}

std::string Mcb::name() const {
  std::string s;
  for (uint16_t i = 0; i < 8; ++i) {
    char c = char(mem.rb(seg, uint16_t(8 + i)));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

uint16_t Mcb::next() const {
  // The header takes one paragraph itself: 0200h with size 9DFEh leads to 9FFFh. The sum is 32-bit
  // so that running past FFFFh shows instead of wrapping.
  uint32_t n = uint32_t(seg) + size() + 1;
  return n > 0xFFFF ? 0 : uint16_t(n);
}

Arena::Arena(Memory& mem) : mem_(mem) { layout(default_umbs(), nullptr); }

std::vector<UmbRegion> Arena::default_umbs() { return {{0xC800, 0xD000}, {0xD800, 0xF000}}; }

bool Arena::layout(const std::vector<UmbRegion>& umbs, std::string* error) {
  uint16_t floor = kConvTop;
  for (const UmbRegion& u : umbs) {
    // Since floor moves up to each region's end, this one test covers both order and overlap.
    // Nothing is written until every region has passed.
    if (u.start < floor || u.end > kUmbLimit || u.end < u.start + 4) {
      if (error) *error = "upper-memory regions must be sorted, apart, of 4 paragraphs or more, within A000-F000";
      return false;
    }
    floor = u.end;
  }

  has_umbs_ = !umbs.empty();
  linked_ = false;
  strategy_ = 0;

  auto make = [&](uint16_t seg, uint8_t type, uint16_t owner, uint16_t size, const char* name) {
    Mcb m{mem_, seg};
    m.set_type(type);
    m.set_owner(owner);
    m.set_size(size);
    m.set_name(name);
  };
  if (!has_umbs_) {
    make(kFirstMcb, 'Z', 0, kConvTop - kFirstMcb - 1, "");
    return true;
  }
  make(kFirstMcb, 'M', 0, kLinkMcb - kFirstMcb - 1, "");
  // Marked 'Z' to match linked_ being false. Its size spans the gap up to the first region, so
  // next() finds that region whatever the type is.
  make(kLinkMcb, 'Z', kSystemOwner, uint16_t(umbs[0].start - kConvTop), "SC");
  for (size_t i = 0; i < umbs.size(); ++i) {
    const UmbRegion& u = umbs[i];
    if (i + 1 == umbs.size()) {
      make(u.start, 'Z', 0, uint16_t(u.end - u.start - 1), "");
    } else {
      // The region's last paragraph is kept for the separator's header. For C800h-D000h the free
      // size is 7FEh, which puts the separator at CFFFh; its size of 800h then leads to D800h.
      make(u.start, 'M', 0, uint16_t(u.end - u.start - 2), "");
      make(uint16_t(u.end - 1), 'M', kSystemOwner, uint16_t(umbs[i + 1].start - u.end), "SC");
    }
  }
  return true;
}

uint16_t Arena::first_umb() const { return Mcb{mem_, kLinkMcb}.next(); }

bool Arena::is_system_separator(uint16_t header) const {
  Mcb m{mem_, header};
  return m.owner() == kSystemOwner && m.name().rfind("SC", 0) == 0;
}

// The header after `h` along the whole chain (across the link block even while
// it is marked last), 0 at the end, or 0xFFFF when the chain runs out of memory.
static uint16_t chain_next(Memory& mem, uint16_t h, bool umbs) {
  Mcb m{mem, h};
  if (m.last() && !(umbs && h == Arena::kLinkMcb)) return 0;
  uint16_t n = m.next();
  return n == 0 ? 0xFFFF : n;
}

uint16_t Arena::find_block(uint16_t seg) const {
  if (seg == 0) return kErrBadBlock;
  uint16_t target = uint16_t(seg - 1);
  for (uint16_t h = kFirstMcb; h != 0;) {
    if (h == 0xFFFF || !Mcb{mem_, h}.valid()) return kErrArenaTrashed;
    if (h == target) return 0;
    // Headers only rise along the chain, so once past the target it cannot be a header.
    if (h > target) return kErrBadBlock;
    h = chain_next(mem_, h, has_umbs_);
  }
  return kErrBadBlock;
}

bool Arena::intact() const {
  for (uint16_t h = kFirstMcb; h != 0; h = chain_next(mem_, h, has_umbs_)) {
    if (h == 0xFFFF || !Mcb{mem_, h}.valid()) return false;
  }
  return true;
}

void Arena::join_free_after(uint16_t header) {
  Mcb m{mem_, header};
  while (m.owner() == 0 && !m.last()) {
    uint16_t n = m.next();
    if (n == 0) return;
    Mcb next{mem_, n};
    if (!next.valid() || next.owner() != 0) return;
    // The absorbed block's header becomes usable too: sizes 2 and 3 join into 6. Taking over its
    // type as well keeps the 'Z' mark at the end of the chain.
    m.set_size(uint16_t(m.size() + next.size() + 1));
    m.set_type(next.type());
  }
}

Arena::Fit Arena::search(uint16_t from, uint16_t to, uint16_t paras, uint16_t fit) {
  Fit f;
  // The upper bound matters when the link is on, because the link block is then 'M' and would lead
  // a search of conventional memory on into upper memory.
  for (uint16_t h = from; h <= to;) {
    Mcb m{mem_, h};
    if (!m.valid()) {
      f.error = kErrArenaTrashed;
      return f;
    }
    if (m.owner() == 0) {
      join_free_after(h);
      uint16_t size = m.size();
      f.largest = std::max(f.largest, size);
      if (size >= paras) {
        // Last fit replaces the choice with each later match; best fit needs a strictly smaller
        // block, so the lowest of equals wins.
        bool better = f.header == 0 || fit == kLastFit ||
                      (fit == kBestFit && size < Mcb{mem_, f.header}.size());
        if (better) f.header = h;
        if (fit == 0) return f;
      }
    }
    if (m.last()) break;
    uint16_t n = m.next();
    if (n == 0) {
      f.error = kErrArenaTrashed;
      return f;
    }
    h = n;
  }
  return f;
}

uint16_t Arena::take(uint16_t header, uint16_t paras, uint16_t owner, bool from_top) {
  Mcb m{mem_, header};
  uint16_t size = m.size();
  // A split spends one paragraph on the new header. Taking 4 from a block of 10 leaves 5 free;
  // from the top, the new header lies 6 paragraphs above the old one.
  if (size > paras) {
    uint16_t rest = uint16_t(size - paras - 1);
    Mcb split{mem_, uint16_t(header + 1 + (from_top ? rest : paras))};
    // Copied before the lower block becomes 'M', since the upper part may now be the last block.
    split.set_type(m.type());
    split.set_name("");
    m.set_type('M');
    if (from_top) {  // the free rest stays below
      m.set_size(rest);
      split.set_size(paras);
      header = split.seg;
    } else {
      m.set_size(paras);
      split.set_size(rest);
      split.set_owner(0);
    }
  }
  Mcb block{mem_, header};
  block.set_owner(owner);
  block.set_name("");
  return uint16_t(header + 1);
}

uint16_t Arena::alloc(uint16_t paras, uint16_t owner, uint16_t* seg) {
  struct Area { uint16_t from, to; };
  Area whole{kFirstMcb, 0xFFFF};
  std::vector<Area> areas{whole};
  if (has_umbs_ && linked_) {
    // The area bits count only while the link is on, and kUmbOnly wins if both are set. Otherwise
    // the search starts at the first header and ends at the first 'Z', which is the link block
    // when upper memory is unlinked.
    if (strategy_ & kUmbOnly) areas = {{first_umb(), 0xFFFF}};
    else if (strategy_ & kUmbFirst) areas = {{first_umb(), 0xFFFF}, {kFirstMcb, kLinkMcb}};
  }
  uint16_t fit = strategy_ & 3;
  uint16_t largest = 0;
  for (const Area& a : areas) {
    Fit f = search(a.from, a.to, paras, fit);
    if (f.error) return f.error;
    largest = std::max(largest, f.largest);
    if (f.header) {
      *seg = take(f.header, paras, owner, fit == kLastFit);
      return 0;
    }
  }
  *seg = largest;
  return kErrNoMemory;
}

uint16_t Arena::free(uint16_t seg) {
  if (uint16_t e = find_block(seg)) return e;
  if (is_system_separator(uint16_t(seg - 1))) return kErrBadBlock;
  Mcb{mem_, uint16_t(seg - 1)}.set_owner(0);
  return 0;
}

uint16_t Arena::resize(uint16_t seg, uint16_t paras, uint16_t* max) {
  if (uint16_t e = find_block(seg)) return e;
  uint16_t header = uint16_t(seg - 1);
  if (is_system_separator(header)) return kErrBadBlock;
  Mcb m{mem_, header};

  if (paras > m.size()) {
    // Room that the free blocks behind it add, without touching them yet.
    uint32_t room = m.size();
    // Only measures, so a refused request leaves the chain as it was. A block of 4 followed by a
    // free 10 has room for 15, counting the freed header.
    for (uint16_t h = header; !Mcb{mem_, h}.last();) {
      h = Mcb{mem_, h}.next();
      Mcb n{mem_, h};
      if (h == 0 || !n.valid()) return kErrArenaTrashed;
      if (n.owner() != 0) break;
      room += n.size() + 1u;
    }
    if (room < paras) {
      *max = uint16_t(std::min<uint32_t>(room, 0xFFFF));
      return kErrNoMemory;
    }
    uint16_t owner = m.owner();
    // join_free_after() merges only into a free block, so the owner is cleared for the call and
    // then put back. It takes in all the free room behind, and the shrink below returns the
    // excess.
    m.set_owner(0);
    join_free_after(header);
    m.set_owner(owner);
  }
  if (paras < m.size()) {
    // Also reached after growing. Cutting 10 down to 6 leaves a tail of 3 behind its own header,
    // which then joins any free block after it.
    Mcb tail{mem_, uint16_t(seg + paras)};
    tail.set_type(m.type());
    tail.set_owner(0);
    tail.set_size(uint16_t(m.size() - paras - 1));
    tail.set_name("");
    m.set_type('M');
    m.set_size(paras);
    join_free_after(tail.seg);
  }
  return 0;
}

void Arena::free_owned_by(uint16_t owner) {
  // chain_next() crosses the link block even when it is marked last, so upper blocks are released
  // with the link off too.
  for (uint16_t h = kFirstMcb; h != 0 && h != 0xFFFF; h = chain_next(mem_, h, has_umbs_)) {
    Mcb m{mem_, h};
    if (!m.valid()) return;
    if (m.owner() == owner) m.set_owner(0);
  }
}

// The header is written without a look at the chain, so seg must be the start of an existing
// block.
void Arena::label(uint16_t seg, uint16_t owner, const std::string& name) {
  Mcb m{mem_, uint16_t(seg - 1)};
  m.set_owner(owner);
  m.set_name(name);
}

uint16_t Arena::set_strategy(uint16_t s) {
  // Bits 0, 1, 6 and 7 are accepted, but a fit value of 3 is not.
  if ((s & ~uint16_t(0xC3)) != 0 || (s & 3) == 3) return kErrInvalidFunction;
  strategy_ = s;
  return 0;
}

uint16_t Arena::set_link(uint16_t on) {
  // Without upper memory, paragraph 9FFFh is part of the conventional block's data, so writing a
  // type there would overwrite it.
  if (!has_umbs_ || on > 1) return kErrInvalidFunction;
  linked_ = on == 1;
  Mcb{mem_, kLinkMcb}.set_type(linked_ ? 'M' : 'Z');
  return 0;
}

}  // namespace machine
