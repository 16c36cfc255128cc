// Find first and find next. A search reads the host directory once and walks
// the listing; the DTA's reserved bytes name the search and the next entry:
// 00h drive, 01h template, 0Ch attribute, 0Dh search id, 0Fh cookie, 11h index.
#include <algorithm>
#include <cstring>

#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr size_t kMaxSearches = 64;
constexpr uint8_t kHidden = 0x02, kSystem = 0x04, kLabel = 0x08, kDir = 0x10, kDevice = 0x40;

struct Found {
  std::string name;
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

// Writes the result half of the record, 15h to 2Ah, and leaves the search state below it alone.
// The size goes out low word first: 70000 (11170h) is stored as 1170h and then 1. At most 12 name
// characters are copied into 13 zeroed bytes, so the name always ends in a NUL.
void put_found(Memory& mem, FarPtr dta, const Found& f) {
  mem.wb(dta.seg, uint16_t(dta.off + 0x15), f.attr);
  mem.ww(dta.seg, uint16_t(dta.off + 0x16), f.time);
  mem.ww(dta.seg, uint16_t(dta.off + 0x18), f.date);
  mem.ww(dta.seg, uint16_t(dta.off + 0x1A), uint16_t(f.size));
  mem.ww(dta.seg, uint16_t(dta.off + 0x1C), uint16_t(f.size >> 16));
  char name[13] = {};
  std::memcpy(name, f.name.data(), std::min<size_t>(f.name.size(), 12));
  mem.write(dta.seg, uint16_t(dta.off + 0x1E), name, 13);
}

// An id of 0 means that there is nothing to continue, and find_next refuses it.
void put_state(Memory& mem, FarPtr dta, uint16_t id, uint16_t cookie, uint32_t index) {
  mem.ww(dta.seg, uint16_t(dta.off + 0x0D), id);
  mem.ww(dta.seg, uint16_t(dta.off + 0x0F), cookie);
  mem.ww(dta.seg, uint16_t(dta.off + 0x11), uint16_t(index));
  mem.ww(dta.seg, uint16_t(dta.off + 0x13), uint16_t(index >> 16));
}

std::string parent_of(const std::string& dir) { return dir.substr(0, dir.rfind('/')); }

}  // namespace

// The index counts the dot entries first: with dots, 0 is ".", 1 is ".." and 2 is entries[0];
// without them, 0 is entries[0]. It moves on before the entry is tested, so after a match it
// already names the next one to try, ready to be stored in the DTA.
bool FileSystem::next_match(Search& s, uint32_t* index) {
  const auto& entries = s.listing->entries;
  uint32_t dots = s.dots ? 2 : 0;
  uint32_t end = uint32_t(entries.size() + dots);
  while (*index < end) {
    uint32_t i = (*index)++;
    if (i < dots ? take_match(s, nullptr, i) : take_match(s, &entries[i - dots], 0)) return true;
  }
  return false;
}

// Puts the entry in the DTA when it is still there and the search wants it;
// a null entry is "." (dot 0) or "..".
bool FileSystem::take_match(const Search& s, const HostEntry* e, uint32_t dot) {
  if (e && e->gone) return false;
  std::string name = e ? e->dos : dot == 0 ? "." : "..";
  if (!dosname::matches(s.tmpl, dosname::fcb_of(name)) || name == s.hidden) return false;
  std::string path = e ? s.dir + "/" + e->host : dot == 0 ? s.dir : parent_of(s.dir);
  if (e && e->is_link) {
    Drive* drv = drive(s.drive);
    if (!drv || !inside(*drv, path)) return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || (e && on_path(s.walked, st))) return false;
  Found f;
  f.name = name;
  // "." and ".." are plain directory entries, whatever their directories carry.
  f.attr = e ? attrs_.get(path, st, e->host[0] == '.') : uint8_t(kDir);
  if (f.attr & (kHidden | kSystem | kDir) & ~s.attr) return false;
  if (!S_ISDIR(st.st_mode)) f.size = uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF));
  dos_stamp(st.st_mtime, &f.time, &f.date);
  put_found(k_.mem(), dta(), f);
  return true;
}

void FileSystem::find_first(Regs& r) {
  std::string name;
  DosPath p;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err) err = parse_path(name, true, &p);
  if (err) return r.fail(err);
  FarPtr d = dta();
  Memory& mem = k_.mem();
  dosname::Fcb tmpl;
  tmpl.fill('?');
  if (!p.parts.empty()) tmpl = dosname::fcb_of(p.parts.back());
  uint8_t attr = r.cl();
  mem.wb(d.seg, d.off, uint8_t(p.drive + 1));
  mem.write(d.seg, uint16_t(d.off + 1), tmpl.data(), 11);
  mem.wb(d.seg, uint16_t(d.off + 0x0C), attr);
  put_state(mem, d, 0, 0, 0);

  DosPath dir = p;
  if (!dir.parts.empty()) dir.parts.pop_back();
  HostLoc loc;
  if ((err = locate(dir, &loc))) return r.fail(err);
  if (!loc.exists || !S_ISDIR(loc.st.st_mode)) return r.fail(kErrPathNotFound);

  Found f;
  dos_stamp(loc.st.st_mtime, &f.time, &f.date);
  if (attr == kLabel) {
    // A label search: the volume label, alone, blank-padded to 11 characters
    // for matching. With other bits the label bit counts for nothing.
    std::string label = drive(p.drive)->opts.label;
    for (auto& c : label) c = char(dosname::upcase(uint8_t(c)));
    dosname::Fcb lf;
    lf.fill(' ');
    std::copy_n(label.begin(), std::min<size_t>(label.size(), 11), lf.begin());
    if (label.empty() || !dosname::matches(tmpl, lf)) return r.fail(kErrNoMoreFiles);
    f.name = label.substr(0, 11);
    f.attr = kLabel;
    put_found(mem, d, f);
    return r.ok();
  }
  if (p.parts.empty()) return r.fail(kErrNoMoreFiles);
  if (p.device != Device::None && !p.wild) {
    f.name = device_name(p.device);
    f.attr = kDevice;
    dos_stamp(time(nullptr), &f.time, &f.date);
    put_found(mem, d, f);
    return r.ok();
  }
  // A search walks a snapshot: what DOS deletes meanwhile is skipped, what
  // it creates is left to later searches.
  auto listing = p.wild ? listings_.whole(loc.path, &loc.st) : listings_.get(loc.path, &loc.st);
  if (!listing) return r.fail(kErrPathNotFound);

  if (searches_.size() >= kMaxSearches) {
    auto oldest = std::min_element(searches_.begin(), searches_.end(), [](auto& a, auto& b) {
      return a.second.stamp < b.second.stamp;
    });
    searches_.erase(oldest);
  }
  uint16_t id = next_search_;
  while (id == 0 || searches_.count(id)) ++id;
  next_search_ = uint16_t(id + 1);
  Search& s = searches_[id];
  s.cookie = uint16_t(search_clock_ * 40503u + 1);
  s.drive = p.drive;
  s.dir = loc.path;
  s.listing = std::move(listing);
  s.tmpl = tmpl;
  s.attr = attr;
  s.dots = !dir.parts.empty();
  s.stamp = ++search_clock_;
  s.walked = std::move(loc.walked);
  s.walked.push_back({loc.st.st_dev, loc.st.st_ino});
  std::string prefix = dir.text() + (dir.parts.empty() ? "" : "\\");
  for (const auto& [name, host] : mapped_)
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find('\\', prefix.size()) == std::string::npos)
      s.hidden = name.substr(prefix.size());
  uint32_t index = 0;
  bool found;
  if (p.wild) {
    found = next_match(s, &index);
  } else {
    // A plain name: straight to its entry, and the search ends with it.
    const HostEntry* e = s.listing->find(p.parts.back());
    found = e && take_match(s, e, 0);
  }
  if (found && p.wild) {
    put_state(mem, d, id, s.cookie, index);
  } else {
    searches_.erase(id);
  }
  if (!found) return r.fail(kErrNoMoreFiles);
  r.ok();
}

// Place and identity come from the DTA alone, so a program can interleave searches by switching
// between records. The index is read back from program memory, and one past the end simply finds
// nothing.
void FileSystem::find_next(Regs& r) {
  Memory& mem = k_.mem();
  FarPtr d = dta();
  uint16_t id = mem.rw(d.seg, uint16_t(d.off + 0x0D));
  uint16_t cookie = mem.rw(d.seg, uint16_t(d.off + 0x0F));
  uint32_t index = mem.rw(d.seg, uint16_t(d.off + 0x11)) |
                   uint32_t(mem.rw(d.seg, uint16_t(d.off + 0x13))) << 16;
  auto it = searches_.find(id);
  if (id == 0 || it == searches_.end() || it->second.cookie != cookie)
    return r.fail(kErrNoMoreFiles);
  Search& s = it->second;
  // Counts as use, which keeps a search that is still being walked from being evicted first.
  s.stamp = ++search_clock_;
  if (!next_match(s, &index)) {
    // This ends the life of s; the cleared record makes further calls fail in the same way.
    searches_.erase(it);
    put_state(mem, d, 0, 0, 0);
    return r.fail(kErrNoMoreFiles);
  }
  put_state(mem, d, id, cookie, index);
  r.ok();
}

}  // namespace machine
