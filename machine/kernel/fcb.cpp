// The FCB file services: 0Fh-17h, 21h-24h, 27h and 28h. An FCB names its file
// by drive and 8.3 name in the drive's current directory; every record
// transfer opens the host file by that name, so an FCB holds no host state
// and one that is never closed leaks nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr uint8_t kOk = 0x00, kFailed = 0xFF;
// Record transfers: end of file (or disk full), DTA too small, partial record.
constexpr uint8_t kEnd = 0x01, kWrap = 0x02, kPartial = 0x03;
constexpr uint16_t kDefaultRecord = 128;

// Fields of an opened FCB, by offset from its drive byte.
constexpr uint16_t kDrive = 0x00, kName = 0x01, kBlock = 0x0C, kRecSize = 0x0E, kSize = 0x10,
                   kDate = 0x14, kTime = 0x16, kSearch = 0x18, kRecord = 0x20, kRandom = 0x21,
                   kNewName = 0x11;

// An FCB in guest memory; an extended one (FFh first) carries an attribute
// in front of the normal part.
struct FcbRef {
  Memory& mem;
  uint16_t seg;
  uint16_t base;  // of the extended header, or of the FCB itself
  uint16_t off;   // of the drive byte
  bool extended = false;
  uint8_t attr = 0;

  FcbRef(Memory& m, uint16_t s, uint16_t o) : mem(m), seg(s), base(o), off(o) {
    if (mem.rb(seg, o) == 0xFF) {
      extended = true;
      attr = mem.rb(seg, uint16_t(o + 6));
      off = uint16_t(o + 7);
    }
  }
  uint8_t b(uint16_t at) const { return mem.rb(seg, uint16_t(off + at)); }
  uint16_t w(uint16_t at) const { return mem.rw(seg, uint16_t(off + at)); }
  uint32_t d(uint16_t at) const { return w(at) | uint32_t(w(uint16_t(at + 2))) << 16; }
  void set_b(uint16_t at, uint8_t v) { mem.wb(seg, uint16_t(off + at), v); }
  void set_w(uint16_t at, uint16_t v) { mem.ww(seg, uint16_t(off + at), v); }
  void set_d(uint16_t at, uint32_t v) {
    set_w(at, uint16_t(v));
    set_w(uint16_t(at + 2), uint16_t(v >> 16));
  }
  dosname::Fcb name(uint16_t at = kName) const {
    dosname::Fcb f;
    for (int i = 0; i < 11; ++i) f[i] = char(b(uint16_t(at + i)));
    return f;
  }
  uint16_t record_size() {
    if (w(kRecSize) == 0) set_w(kRecSize, kDefaultRecord);
    return w(kRecSize);
  }
  // The sequential position: current block of 128 records and record in it.
  uint32_t sequential() const { return uint32_t(w(kBlock)) * 128 + (b(kRecord) & 0x7F); }
  void set_sequential(uint32_t rec) {
    set_w(kBlock, uint16_t(rec / 128));
    set_b(kRecord, uint8_t(rec % 128));
  }
  // The random record: four bytes for records under 64 bytes, else three.
  uint32_t random() const { return w(kRecSize) < 64 ? d(kRandom) : d(kRandom) & 0xFFFFFF; }
  void set_random(uint32_t rec) {
    if (w(kRecSize) < 64) set_d(kRandom, rec);
    else set_d(kRandom, (rec & 0xFFFFFF) | uint32_t(b(kRandom + 3)) << 24);
  }
};

// A name field names a file in the drive's current directory, never a path.
bool plain_name(const dosname::Fcb& f) {
  return std::none_of(f.begin(), f.end(), [](char c) { return c == '\\' || c == '/' || c == ':' || c == '.'; });
}

// A * in the name or the extension stands for the rest of it as ?s.
dosname::Fcb without_stars(dosname::Fcb f) {
  for (auto [from, to] : {std::pair{0, 8}, {8, 11}})
    for (int i = from; i < to; ++i)
      if (f[i] == '*') std::fill(f.begin() + i, f.begin() + to, '?');
  return f;
}

// "D:NAME.EXT" for the name field of an FCB; empty when the name is blank or
// holds a path.
std::string fcb_path(uint8_t drive, const dosname::Fcb& f) {
  if (!plain_name(f)) return {};
  std::string base(f.data(), 8), ext(f.data() + 8, 3);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  if (base.empty()) return {};
  std::string path{char('A' + drive), ':'};
  path += base;
  if (!ext.empty()) path += "." + ext;
  return path;
}

}  // namespace

// The drive an FCB names (0 = A), its drive byte 0 meaning the current one.
uint8_t FileSystem::fcb_drive(uint8_t byte) const { return byte ? uint8_t(byte - 1) : cur_drive_; }

uint16_t FileSystem::fcb_locate(uint8_t drive_byte, const dosname::Fcb& name, bool wild_ok,
                                DosPath* p, HostLoc* loc) {
  std::string path = fcb_path(fcb_drive(drive_byte), name);
  if (path.empty()) return kErrFileNotFound;
  uint16_t err = parse_path(path, wild_ok, p);
  if (!err && p->device != Device::None) err = kErrAccessDenied;
  if (!err && !p->wild) err = locate(*p, loc);
  return err;
}

// Fills an opened FCB from its file: drive, record size, size, date, time.
void FileSystem::fcb_opened(Regs& r, bool create) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  DosPath p;
  HostLoc loc;
  uint16_t err = fcb_locate(f.b(kDrive), f.name(), false, &p, &loc);
  if (!err && loc.blocked) err = kErrAccessDenied;
  if (!err && create) {
    if (loc.exists && (S_ISDIR(loc.st.st_mode) || !(loc.st.st_mode & S_IWUSR)))
      err = kErrAccessDenied;
    if (!err) err = check_writable(p.drive);
    if (!err && !loc.mapped) {  // the mapped log is never cut
      int fd = ::open(loc.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) {
        err = dos_error(errno);
      } else {
        timespec times[2] = {{0, UTIME_OMIT}, {dos_clock_stamp(), 0}};
        futimens(fd, times);
        ::close(fd);
        if (!loc.exists) listings_.added(loc.dir, p.parts.back());
        err = locate(p, &loc);
      }
    }
  }
  if (!err && (!loc.exists || !S_ISREG(loc.st.st_mode))) err = kErrFileNotFound;
  if (err) {
    listings_.invalidate(loc.dir);
    return r.set_al(kFailed);
  }
  uint16_t time = 0, date = 0;
  dos_stamp(loc.st.st_mtime, &time, &date);
  f.set_b(kDrive, uint8_t(p.drive + 1));
  f.set_w(kBlock, 0);
  f.set_w(kRecSize, kDefaultRecord);
  f.set_d(kSize, uint32_t(std::min<off_t>(loc.st.st_size, 0xFFFFFFFF)));
  f.set_w(kDate, date);
  f.set_w(kTime, time);
  r.set_al(kOk);
}

void FileSystem::fcb_open(Regs& r) { fcb_opened(r, false); }
void FileSystem::fcb_create(Regs& r) { fcb_opened(r, true); }

// Nothing is buffered: closing only checks that the file is still there.
void FileSystem::fcb_close(Regs& r) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  DosPath p;
  HostLoc loc;
  uint16_t err = fcb_locate(f.b(kDrive), f.name(), false, &p, &loc);
  r.set_al(!err && loc.exists && !loc.blocked ? kOk : kFailed);
}

// Moves `*count` records from `record` on between the file and the DTA;
// *count becomes the number of records moved (a partial one included).
uint8_t FileSystem::fcb_transfer(Regs& r, uint32_t record, uint16_t* count, bool write) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  const uint16_t size = f.record_size();
  const uint32_t bytes = uint32_t(*count) * size;
  const uint64_t pos = uint64_t(record) * size;
  FarPtr to = dta();
  uint16_t wanted = *count;
  *count = 0;
  if (uint32_t(to.off) + bytes > 0x10000) return kWrap;
  DosPath p;
  HostLoc loc;
  if (fcb_locate(f.b(kDrive), f.name(), false, &p, &loc) || loc.blocked || !loc.exists ||
      !S_ISREG(loc.st.st_mode))
    return kEnd;
  Memory& mem = k_.mem();
  std::vector<uint8_t> buf(bytes);
  if (!write) {
    int fd = ::open(loc.path.c_str(), O_RDONLY);
    if (fd < 0) return kEnd;
    ssize_t got = pos + bytes <= 0xFFFFFFFFull ? pread(fd, buf.data(), bytes, off_t(pos)) : 0;
    ::close(fd);
    if (got <= 0) return kEnd;
    uint32_t whole = uint32_t(got) / size, part = uint32_t(got) % size;
    mem.write(to.seg, to.off, buf.data(), size_t(whole) * size + (part ? size : 0));
    *count = uint16_t(whole + (part ? 1 : 0));
    if (part) return kPartial;
    return *count == wanted ? kOk : kEnd;
  }
  if (pos + bytes > 0xFFFFFFFFull || !(loc.st.st_mode & S_IWUSR) ||
      (!loc.mapped && check_writable(p.drive)))
    return kEnd;
  mem.read(to.seg, to.off, buf.data(), bytes);
  // The mapped log takes records at its end, in whole lines.
  int fd = ::open(loc.path.c_str(), O_WRONLY | (loc.mapped ? O_APPEND : 0));
  if (fd < 0) return kEnd;
  ssize_t put = 0;
  if (loc.mapped) {
    put = bytes ? ::write(fd, buf.data(), bytes) : 0;
    if (put > 0 && buf[put - 1] != '\n' && ::write(fd, "\r\n", 2) != 2) put = -1;
  } else if (bytes == 0) {
    put = ftruncate(fd, off_t(pos)) == 0 ? 0 : -1;  // a block write of none sets the size
  } else {
    put = pwrite(fd, buf.data(), bytes, off_t(pos));
  }
  timespec times[2] = {{0, UTIME_OMIT}, {dos_clock_stamp(), 0}};
  futimens(fd, times);
  struct stat st;
  if (fstat(fd, &st) == 0) f.set_d(kSize, uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF)));
  ::close(fd);
  if (put < 0) return kEnd;
  *count = uint16_t(uint32_t(put) / size);
  return uint32_t(put) == bytes ? kOk : kEnd;
}

void FileSystem::fcb_sequential(Regs& r, bool write) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  uint32_t rec = f.sequential();
  uint16_t n = 1;
  uint8_t al = fcb_transfer(r, rec, &n, write);
  f.set_sequential(rec + n);
  r.set_al(al);
}

void FileSystem::fcb_random(Regs& r, bool write) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  f.record_size();
  uint32_t rec = f.random();
  f.set_sequential(rec);
  uint16_t n = 1;
  r.set_al(fcb_transfer(r, rec, &n, write));
}

void FileSystem::fcb_block(Regs& r, bool write) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  f.record_size();
  uint32_t rec = f.random();
  uint16_t n = r.cx;
  r.set_al(fcb_transfer(r, rec, &n, write));
  r.cx = n;
  f.set_random(rec + n);
  f.set_sequential(rec + n);
}

// 23h: the size in records, rounded up, into the random record field.
void FileSystem::fcb_size(Regs& r) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  DosPath p;
  HostLoc loc;
  if (fcb_locate(f.b(kDrive), f.name(), false, &p, &loc) || loc.blocked || !loc.exists ||
      !S_ISREG(loc.st.st_mode) || f.w(kRecSize) == 0)
    return r.set_al(kFailed);
  uint64_t size = std::min<uint64_t>(uint64_t(loc.st.st_size), 0xFFFFFFFF);
  f.set_random(uint32_t((size + f.w(kRecSize) - 1) / f.w(kRecSize)));
  r.set_al(kOk);
}

void FileSystem::fcb_set_random(Regs& r) {
  FcbRef f(k_.mem(), r.ds, r.dx);
  f.set_random(f.sequential());
}

// --- searches, delete and rename, over find first/next ---------------------

// Runs find first (first) or find next for an FCB search into the kernel's
// own DTA; the search's place is kept in the FCB's reserved bytes.
bool FileSystem::fcb_find(Regs& r, bool first, std::string* found, uint8_t* drive) {
  Memory& mem = k_.mem();
  FcbRef f(mem, r.ds, r.dx);
  if (!fcb_scratch_.seg) fcb_scratch_ = k_.reserve_data(kFcbScratch);
  if (!fcb_scratch_.seg) return false;
  const FarPtr s = fcb_scratch_;
  *drive = fcb_drive(f.b(kDrive));
  std::optional<FarPtr> saved = dta_;
  dta_ = s;
  Regs q;
  q.ds = s.seg;
  if (first) {
    std::string path = fcb_path(*drive, without_stars(f.name()));
    if (path.empty() || path.size() > 0x7F) {
      dta_ = saved;
      return false;
    }
    mem.write_asciiz(s.seg, uint16_t(s.off + 0x80), path);
    q.ax = 0x4E00;
    q.dx = uint16_t(s.off + 0x80);
    q.cx = f.extended ? f.attr : 0;
    find_first(q);
  } else {
    for (uint16_t i = 0; i < 8; ++i) mem.wb(s.seg, uint16_t(s.off + 0x0D + i), f.b(uint16_t(kSearch + i)));
    q.ax = 0x4F00;
    find_next(q);
  }
  dta_ = saved;
  if (q.carry()) return false;
  for (uint16_t i = 0; i < 8; ++i) f.set_b(uint16_t(kSearch + i), mem.rb(s.seg, uint16_t(s.off + 0x0D + i)));
  *found = mem.asciiz(s.seg, uint16_t(s.off + 0x1E), 13);
  return true;
}

// 11h/12h: the entry found goes to the DTA as an unopened FCB (extended when
// the search's was) followed by its directory entry.
void FileSystem::fcb_search(Regs& r, bool first) {
  std::string name;
  uint8_t drive = 0;
  if (!fcb_find(r, first, &name, &drive)) return r.set_al(kFailed);
  Memory& mem = k_.mem();
  FcbRef f(mem, r.ds, r.dx);
  const FarPtr s = fcb_scratch_;
  FarPtr d = dta();
  uint16_t at = d.off;
  if (f.extended) {
    uint8_t head[7] = {0xFF, 0, 0, 0, 0, 0, f.attr};
    mem.write(d.seg, at, head, 7);
    at = uint16_t(at + 7);
  }
  uint8_t entry[33] = {};
  entry[0] = uint8_t(drive + 1);
  const uint8_t attr = mem.rb(s.seg, uint16_t(s.off + 0x15));
  dosname::Fcb n;
  if (attr == 0x08) {  // a label keeps its 11 characters as they are
    n.fill(' ');
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 11), n.begin());
  } else {
    n = dosname::fcb_of(name);
  }
  std::memcpy(entry + 1, n.data(), 11);
  entry[12] = attr;
  for (int i = 0; i < 4; ++i) entry[0x17 + i] = mem.rb(s.seg, uint16_t(s.off + 0x16 + i));  // time, date
  for (int i = 0; i < 4; ++i) entry[0x1D + i] = mem.rb(s.seg, uint16_t(s.off + 0x1A + i));  // size
  mem.write(d.seg, at, entry, sizeof entry);
  r.set_al(kOk);
}

// 13h: every file that the name (wildcards allowed) matches.
void FileSystem::fcb_delete(Regs& r) {
  std::string name;
  uint8_t drive = 0;
  int deleted = 0;
  Memory& mem = k_.mem();
  for (bool more = fcb_find(r, true, &name, &drive); more; more = fcb_find(r, false, &name, &drive)) {
    std::string path = std::string{char('A' + drive), ':'} + name;
    const FarPtr s = fcb_scratch_;
    mem.write_asciiz(s.seg, uint16_t(s.off + 0x80), path);
    Regs q;
    q.ax = 0x4100;
    q.ds = s.seg;
    q.dx = uint16_t(s.off + 0x80);
    remove(q);
    if (!q.carry()) ++deleted;
  }
  r.set_al(deleted ? kOk : kFailed);
}

// 17h: old name at 01h, new name at 11h (a * in either stands for the rest
// of its field as ?s). A ? in the new name keeps the old name's character
// there, a blank where the old name is shorter; each field of the new name
// ends at its first blank.
void FileSystem::fcb_rename(Regs& r) {
  Memory& mem = k_.mem();
  FcbRef f(mem, r.ds, r.dx);
  const dosname::Fcb to_tmpl = without_stars(f.name(kNewName));
  if (!plain_name(to_tmpl)) return r.set_al(kFailed);
  std::string name;
  uint8_t drive = 0;
  int renamed = 0;
  bool failed = false;
  for (bool more = fcb_find(r, true, &name, &drive); more; more = fcb_find(r, false, &name, &drive)) {
    dosname::Fcb from = dosname::fcb_of(name), to = to_tmpl;
    for (int i = 0; i < 11; ++i)
      if (to[i] == '?') to[i] = from[i];
    for (auto [start, end] : {std::pair{0, 8}, {8, 11}}) {
      auto blank = std::find(to.begin() + start, to.begin() + end, ' ');
      std::fill(blank, to.begin() + end, ' ');
    }
    std::string from_path = std::string{char('A' + drive), ':'} + name;
    std::string to_path = fcb_path(drive, to);
    const FarPtr s = fcb_scratch_;
    if (to_path.empty()) {
      failed = true;
      break;
    }
    mem.write_asciiz(s.seg, uint16_t(s.off + 0x80), from_path);
    mem.write_asciiz(s.seg, uint16_t(s.off + 0xC0), to_path);
    Regs q;
    q.ax = 0x5600;
    q.ds = q.es = s.seg;
    q.dx = uint16_t(s.off + 0x80);
    q.di = uint16_t(s.off + 0xC0);
    rename(q);
    if (q.carry()) failed = true;
    else ++renamed;
  }
  r.set_al(renamed && !failed ? kOk : kFailed);
}

}  // namespace machine
