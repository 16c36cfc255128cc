// Files and handles: create, open, close, read, write, seek, delete, rename,
// attributes, time stamps and duplicated handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "machine/kernel/console.h"
#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

// Bounds the loop in device_write, so a critical error handler that keeps answering Retry gets 16
// tries and then the call fails.
constexpr int kMaxRetries = 16;
// DOS positions and sizes are 32-bit: a bigger host file ends here for DOS.
constexpr uint32_t kMaxPos = 0xFFFFFFFF;

// A caller's buffer as one piece of host memory, or null when it wraps.
uint8_t* direct(Memory& mem, uint16_t seg, uint16_t off, uint16_t n) {
  // An empty buffer gives null as well, so callers test n before they fall back to a copy. A
  // buffer may end exactly at the segment's end: offset FFF0h with 10h bytes passes, with 11h it
  // does not.
  if (n == 0 || uint32_t(off) + n > 0x10000) return nullptr;
  uint32_t a = mem.linear(seg, off);
  // The last byte must lie exactly n - 1 above the first in linear memory; otherwise the address
  // wrapped on the way and a single host pointer would reach the wrong bytes.
  if (mem.linear(seg, uint16_t(off + n - 1)) != a + n - 1 || a + n > Memory::kSize || !mem.contiguous(a, n))
    return nullptr;
  return mem.data() + mem.offset(a);
}

bool writable_access(uint8_t access) { return access == 1 || access == 2; }

// A write at the file's end goes through O_APPEND, so that writers in other
// processes appending to the same file lose nothing; any other write keeps
// its exact position (pwrite would append too while O_APPEND is set).
ssize_t write_at(OpenFile& f, const uint8_t* src, uint16_t n) {
  // fd_append mirrors the descriptor's O_APPEND flag, so the two fcntl calls are made only when
  // writing switches between the end and a fixed position.
  if (f.fd_append != f.at_end) {
    int fl = fcntl(f.fd, F_GETFL);
    if (fl < 0 || fcntl(f.fd, F_SETFL, f.at_end ? fl | O_APPEND : fl & ~O_APPEND) != 0) return -1;
    f.fd_append = f.at_end;
  }
  if (!f.at_end) return pwrite(f.fd, src, n, f.pos);
  struct stat st;
  // write_handle checked the limit against f.pos, which can lie behind the real end of a file that
  // others append to, so the size is checked again here.
  if (fstat(f.fd, &st) == 0 && uint64_t(st.st_size) + n > kMaxPos) {
    errno = EFBIG;  // others' appends took the file to the limit
    return -1;
  }
  ssize_t put = ::write(f.fd, src, n);
  // Finds where the append really landed. With f.pos at 100, 20 bytes appended by another process
  // and 10 written here, the descriptor stands at 130; f.pos becomes 120 and write_handle then
  // adds the 10.
  off_t end = put >= 0 ? lseek(f.fd, 0, SEEK_CUR) : -1;
  if (end >= 0) f.pos = uint32_t(end) - uint32_t(put);
  return put;
}

}  // namespace

// Goes from the handle through the current process's table to a slot of sft_. Null means the
// handle is free or its slot has no users; callers report that as a bad handle.
OpenFile* FileSystem::handle_file(uint16_t h) {
  int s = HandleTable(k_.mem(), k_.current_psp()).get(h);
  return s < 0 || sft_[s].refs == 0 ? nullptr : &sft_[s];
}

// Looks for the handle before the SFT slot, so a full handle table does not cost a parked file its
// slot. f is moved from only on success: after -1 the caller still owns the descriptor and must
// close it.
int FileSystem::alloc_handle(OpenFile&& f) {
  HandleTable t(k_.mem(), k_.current_psp());
  int h = t.free_slot();
  if (h < 0) return -1;
  int s = free_sft_slot();
  if (s < 0) return -1;
  sft_[s] = std::move(f);
  sft_[s].refs = 1;
  t.set(h, uint8_t(s));
  return h;
}

// A free SFT slot; a parked file gives its slot up when no other is free.
int FileSystem::free_sft_slot() {
  for (int s = 0; s < kSftSize; ++s)
    if (!sft_[s].refs && !sft_[s].parked) return s;
  if (parked_.empty()) return -1;
  uint8_t s = parked_.front();
  unpark(s);
  return s;
}

// The order matters: the line is ended first, then the time is set, since a write after futimens
// would move the modification time again, and the descriptor is closed last. The directory
// descriptors go before the early return, so they are closed even when f.fd is not open.
void FileSystem::stamp_and_close(OpenFile& f) {
  if (f.reopen)
    for (int fd : f.reopen->dir_fds) ::close(fd);
  f.reopen.reset();
  if (f.fd < 0) return;
  if (f.mapped && f.mid_line && ::write(f.fd, "\r\n", 2) == 2) f.mid_line = false;
  if (f.written || f.stamp_set) {
    // A time set through file_time wins over the DOS clock. A file neither written nor stamped
    // keeps its host time.
    time_t stamp = f.stamp_set ? host_time(f.stamp_time, f.stamp_date) : dos_clock_stamp();
    timespec times[2] = {{0, UTIME_OMIT}, {stamp, 0}};
    futimens(f.fd, times);
  }
  ::close(f.fd);
  f.fd = -1;
}

// Packs the clock into DOS time and date words before converting, so the stamp has DOS's
// two-second steps: 13:45:31 is packed with 15 for its seconds, which stands for 30. A year before
// 1980 is clamped to 0, the field's value for 1980.
time_t FileSystem::dos_clock_stamp() const {
  ClockTime now = k_.now();
  uint16_t t = uint16_t(now.hour << 11 | now.minute << 5 | now.second / 2);
  uint16_t d = uint16_t(std::max(0, now.year - 1980) << 9 | now.month << 5 | now.day);
  return host_time(t, d);
}

// Drops one reference; while other handles share the slot, the file stays open.
void FileSystem::release(uint8_t s) {
  OpenFile& f = sft_[s];
  if (f.refs == 0 || --f.refs > 0) return;
  // Only a read-only file with no stamp pending is parked, so nothing that has to be written at
  // close is put off. reopen_parked can hand the slot back to open_file.
  if (f.fd >= 0 && f.access == 0 && !f.written && !f.stamp_set && f.listing && f.listing->trusted)
    return park(s);
  stamp_and_close(f);
  f = OpenFile{};
}

// Tries the parked slots, then devices, then the mapped file, then the host file. The permission
// checks come before ::open because O_TRUNC and O_CREAT act at once. *action reports 1 for opened,
// 2 for created and 3 for truncated.
uint16_t FileSystem::open_file(const std::string& name, uint8_t mode, OnExists on_exists,
                               bool create, uint16_t attr, uint16_t* handle, uint16_t* action) {
  // The low three bits are the access: 0 read, 1 write, 2 both. Bit 7 becomes no_inherit, so mode
  // 92h is read and write without inheritance.
  uint8_t access = mode & 7;
  if (access > 2) return kErrInvalidAccess;
  const ParseMemo* memo;
  if (uint16_t err = parse_memo(name, false, &memo)) return err;
  HandleTable t(k_.mem(), k_.current_psp());
  // Checked before the host is touched, so a process with no free handle neither creates nor
  // truncates a file.
  int free_handle = t.free_slot();
  if (free_handle < 0) return kErrTooManyOpen;
  // A file read again that DOS closed a moment ago (a batch file between
  // lines) takes its parked slot back. A mapped name is never parked.
  if (access == 0 && on_exists == OnExists::Open && memo->path.device == Device::None &&
      !(attr & 0x18)) {
    int s = reopen_parked(memo->text, mode & 0x80);
    if (s >= 0) {
      t.set(free_handle, uint8_t(s));
      *handle = uint16_t(free_handle);
      *action = 1;
      return 0;
    }
  }
  DosPath p = memo->path;
  OpenFile f;
  f.access = access;
  f.drive = p.drive;
  f.no_inherit = mode & 0x80;
  f.dev = p.device;
  *action = 1;
  // Leaves its argument intact when no slot is free, so the descriptor can still be closed after a
  // failure at the end.
  auto give = [&](OpenFile&& of) -> uint16_t {
    int h = alloc_handle(std::move(of));
    if (h < 0) return kErrTooManyOpen;
    *handle = uint16_t(h);
    return 0;
  };
  if (p.device != Device::None) return give(std::move(f));
  if (attr & 0x18) return kErrAccessDenied;  // no volume labels or directories through here
  std::string dos_path = p.text();
  HostLoc loc;
  if (uint16_t err = locate(p, &loc)) return err;
  if (loc.mapped) {
    f.dos_path = std::move(dos_path);
    return open_mapped(loc.path, access, on_exists, create, std::move(f), handle, action);
  }
  // No parts means the drive's root, which cannot be opened as a file. A blocked name looks
  // missing to an open, but a create of it is denied.
  if (p.parts.empty() || loc.blocked)
    return loc.blocked && !create ? kErrFileNotFound : kErrAccessDenied;
  bool truncate = false;
  int flags = O_CLOEXEC;
  if (loc.exists) {
    // Directories, and host pipes or devices.
    if (!S_ISREG(loc.st.st_mode)) return kErrAccessDenied;
    if (on_exists == OnExists::Fail) return kErrFileExists;
    truncate = on_exists == OnExists::Truncate;
    // Truncating changes the file even when the access asked for is read, so it needs the same
    // permissions as writing. A clear owner write bit counts as DOS's read-only attribute.
    if ((writable_access(access) || truncate) && !(loc.st.st_mode & S_IWUSR))
      return kErrAccessDenied;
    if (writable_access(access) || truncate)
      if (uint16_t err = check_writable(p.drive)) return err;
    // Read access with truncation opens O_RDWR, because the effect of O_TRUNC together with
    // O_RDONLY is unspecified.
    flags |= access == 0 && !truncate ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    if (truncate) flags |= O_TRUNC;
    *action = truncate ? 3 : 1;
  } else {
    if (!create) return kErrFileNotFound;
    if (uint16_t err = check_writable(p.drive)) return err;
    // O_EXCL makes the open fail if the name has appeared since locate looked, instead of taking
    // over that file. The descriptor is read-write whatever the access; read_handle and
    // write_handle enforce f.access.
    flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    *action = 2;
  }
  int fd = ::open(loc.path.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST && !judging_again_) {
    // Another program made the file after the listing was read: judge the
    // name again as it is now.
    listings_.invalidate(loc.dir);
    // Lets the call run itself again once: if the name collides a second time, the inner call
    // returns access denied instead of recursing further.
    judging_again_ = true;
    uint16_t err = open_file(name, mode, on_exists, create, attr, handle, action);
    judging_again_ = false;
    return err;
  }
  if (fd < 0) return errno == EEXIST ? uint16_t(kErrAccessDenied) : dos_error(errno);
  bool created = *action == 2;
  if (created) {
    listings_.added(loc.dir, p.parts.back());
    // Set after the open, so a file created read-only can still be written through this handle.
    // 27h covers read-only, hidden, system and archive.
    if (attr & 0x27) {
      struct stat st;
      fstat(fd, &st);
      set_host_attr(loc.path, st, uint8_t(attr), false);  // DOS names have no dot first
    }
  }
  f.fd = fd;
  // A new or emptied file counts as written even if no byte follows, so closing it stamps it with
  // the DOS clock.
  f.written = created || truncate;
  f.dos_path = std::move(dos_path);
  f.host_path = loc.path;
  f.host_dir = loc.dir;
  f.listing = loc.listing;
  if (f.listing) f.listing_version = f.listing->version;
  if (give(std::move(f)) == 0) return 0;
  ::close(fd);  // the system file table is full: leave nothing behind
  if (created) {
    unlink(loc.path.c_str());
    listings_.removed(loc.dir, p.parts.back());
  }
  return kErrTooManyOpen;
}

// A mapped file (the start-up log) only ever grows by whole lines at its
// end: a create or truncate of it opens it as it is (refused on a
// read-only drive, as a create there is), every write through it goes to
// the end, and a handle that wrote half a line ends the line when closed.
// Opened or written otherwise, the drive's read-only flag has no say.
uint16_t FileSystem::open_mapped(const std::string& host_path, uint8_t access, OnExists on_exists,
                                 bool create, OpenFile&& f, uint16_t* handle, uint16_t* action) {
  struct stat st;
  bool exists = stat(host_path.c_str(), &st) == 0;
  if (exists && on_exists == OnExists::Fail) return kErrFileExists;
  if (!exists && !create) return kErrFileNotFound;
  // OnExists::Truncate costs a permission check here but never becomes O_TRUNC, and *action then
  // reports 1, opened, rather than 3.
  if (on_exists == OnExists::Truncate || !exists)
    if (uint16_t err = check_writable(f.drive)) return err;
  int flags = O_CLOEXEC | (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR);
  if (access != 0) flags |= O_APPEND;
  if (!exists) flags |= O_CREAT;
  int fd = ::open(host_path.c_str(), flags, 0644);
  if (fd < 0) return dos_error(errno);
  *action = exists ? 1 : 2;
  f.fd = fd;
  // Matches the O_APPEND set above. As write_handle forces at_end for mapped files, write_at then
  // finds both equal and leaves the flags alone.
  f.fd_append = access != 0;
  f.host_path = host_path;
  f.mapped = true;
  int h = alloc_handle(std::move(f));
  if (h < 0) {
    ::close(fd);
    return kErrTooManyOpen;
  }
  *handle = uint16_t(h);
  return 0;
}

// Opens for reading and writing with the attributes in CX. fail_exists chooses between refusing an
// existing file and emptying it.
void FileSystem::create(Regs& r, bool fail_exists) {
  std::string name;
  uint16_t h = 0, action = 0;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err)
    err = open_file(name, 2, fail_exists ? OnExists::Fail : OnExists::Truncate, true, r.cx, &h,
                    &action);
  if (err) return r.fail(err);
  r.ax = h;
  r.ok();
}

// The full name goes back over the directory name at DS:DX, so the caller's buffer needs room for
// up to nine more characters and the final NUL.
void FileSystem::create_temp(Regs& r) {
  std::string dir;
  if (uint16_t err = read_name(r.ds, r.dx, &dir)) return r.fail(err);
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
  for (int tries = 0; tries < 1000; ++tries) {
    char leaf[9];
    uint64_t us = k_.machine().now_us();
    // Eight hex digits from the low 32 bits of the scaled clock plus a counter, so the name
    // changes between tries even if the clock has not moved.
    snprintf(leaf, sizeof leaf, "%08X", uint32_t(us * 2654435761u + temp_counter_++));
    uint16_t h = 0, action = 0;
    uint16_t err = open_file(dir + leaf, 2, OnExists::Fail, true, r.cx, &h, &action);
    // Only a name already taken leads to another try; other errors, such as a missing directory,
    // would come back each time.
    if (err == kErrFileExists) continue;
    if (err) return r.fail(err);
    k_.mem().write_asciiz(r.ds, r.dx, dir + leaf);
    r.ax = h;
    return r.ok();
  }
  r.fail(kErrAccessDenied);
}

void FileSystem::open(Regs& r) {
  std::string name;
  uint16_t h = 0, action = 0;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err) err = open_file(name, r.al(), OnExists::Open, false, 0, &h, &action);
  if (err) return r.fail(err);
  r.ax = h;
  r.ok();
}

void FileSystem::ext_open(Regs& r) {
  if (r.al() != 0) return r.fail(kErrInvalidFunction);
  // The low digit of DX says what to do with an existing file (0 fail, 1 open, 2 truncate), the
  // next one with a missing file (0 fail, 1 create). DX=0012h thus truncates or creates. if_exists
  // also indexes the array below, so its order must stay.
  uint8_t if_exists = r.dx & 0x0F, if_missing = (r.dx >> 4) & 0x0F;
  if (if_exists > 2 || if_missing > 1 || (r.dx & 0xFF00)) return r.fail(kErrInvalidFunction);
  const OnExists on_exists[] = {OnExists::Fail, OnExists::Open, OnExists::Truncate};
  std::string name;
  uint16_t h = 0, action = 0;
  uint16_t err = read_name(r.ds, r.si, &name);
  if (!err) err = open_file(name, r.bl(), on_exists[if_exists], if_missing == 1, r.cx, &h, &action);
  if (err) return r.fail(err);
  r.ax = h;
  r.cx = action;
  r.ok();
}

void FileSystem::close(Regs& r) {
  HandleTable t(k_.mem(), k_.current_psp());
  int s = t.get(r.bx);
  if (s < 0 || sft_[s].refs == 0) return r.fail(kErrBadHandle);
  // Frees the handle itself; the file behind it closes or parks only when release drops the last
  // reference.
  t.set(r.bx, 0xFF);
  release(uint8_t(s));
  r.ok();
}

// Reading zero bytes is success and means end of file, which is also what devices other than the
// console give.
uint16_t FileSystem::read_handle(uint16_t h, uint8_t* dst, uint16_t n, uint16_t* done) {
  *done = 0;
  OpenFile* f = handle_file(h);
  if (!f) return kErrBadHandle;
  if (f->access == 1) return kErrAccessDenied;
  ssize_t got = 0;
  if (f->dev == Device::Con) {
    got = k_.console().read(dst, n);
  } else if (f->dev == Device::None && n) {
    // Stops at the largest DOS position: at FFFFFFF0h a read of 100h bytes asks for just 0Fh, and
    // at FFFFFFFFh for none.
    uint32_t want = std::min<uint32_t>(n, kMaxPos - f->pos);
    // A negative result means the cache did not serve the read, not that it failed; pread then
    // decides.
    got = read_cached(*f, dst, want);
    if (got < 0) got = pread(f->fd, dst, want, f->pos);
    if (got < 0) return kErrReadFault;
    f->pos += uint32_t(got);
    // Having moved, the position no longer follows the file's end, so the next write goes exactly
    // to f->pos instead of being appended.
    if (got > 0) f->at_end = false;
  }
  *done = uint16_t(got);
  return 0;
}

void FileSystem::read(Regs& r) {
  uint16_t n = r.cx;
  Memory& mem = k_.mem();
  uint8_t* dst = direct(mem, r.ds, r.dx, n);
  std::vector<uint8_t> tmp;
  if (!dst && n) {
    tmp.resize(n);
    dst = tmp.data();
  }
  uint16_t got = 0;
  if (uint16_t err = read_handle(r.bx, dst, n, &got)) return r.fail(err);
  // Copies back only the bytes received; the rest of the caller's buffer keeps its contents.
  if (!tmp.empty() && got > 0) mem.write(r.ds, r.dx, tmp.data(), got);
  r.ax = got;
  r.ok();
}

uint16_t FileSystem::device_write(Device dev, const uint8_t* buf, uint16_t n, uint16_t* done) {
  *done = n;
  if (dev == Device::Con) {
    k_.console().write(buf, n);
    return 0;
  }
  // Devices that are not unattached swallow the data and report it as fully written.
  if (!device_unattached(dev)) return 0;
  // Nothing takes the data: write fault; Retry, Fail and Ignore allowed.
  for (int i = 0; i < kMaxRetries; ++i) {
    CritAction a = k_.critical_error(0x80 | 0x38 | 0x01, 0, 0x0A, device_header(dev));
    // *done still holds n here, so Ignore makes the program believe that the data went out.
    if (a == CritAction::Ignore) return 0;
    if (a != CritAction::Retry) break;
  }
  *done = 0;
  return kErrFailOnInt24;
}

uint16_t FileSystem::write_handle(uint16_t h, const uint8_t* src, uint16_t n, uint16_t* done) {
  *done = 0;
  OpenFile* f = handle_file(h);
  if (!f) return kErrBadHandle;
  if (f->access == 0) return kErrAccessDenied;
  if (f->dev != Device::None) return device_write(f->dev, src, n, done);
  if (!f->mapped)
    if (uint16_t err = check_writable(f->drive)) return err;
  // Whatever seeks came before, a write to the mapped log goes to its end.
  if (f->mapped) f->at_end = true;
  // Subtracting avoids the 32-bit overflow that f->pos + n could have: at FFFFFFF0h, 0Fh bytes fit
  // and 10h are refused.
  if (n > kMaxPos - f->pos && !f->mapped) return kErrAccessDenied;
  f->written = true;
  // Writing zero bytes sets the file's size to the position in DOS; the log must not be cut, so
  // this leaves before the ftruncate below.
  if (n == 0 && f->mapped) return 0;
  // At the end there is nothing to cut, whatever others appended meanwhile.
  if (n == 0) return !f->at_end && ftruncate(f->fd, f->pos) != 0 ? kErrAccessDenied : 0;
  ssize_t put = write_at(*f, src, n);
  if (put < 0 && errno != ENOSPC) return kErrWriteFault;
  if (put < 0) put = 0;  // disk full: a short count, as DOS reports it
  // Judged by the last byte really written, which after a short write is not the last of the
  // buffer. stamp_and_close ends the line if this is still set.
  if (put > 0 && f->mapped) f->mid_line = src[put - 1] != '\n';
  f->pos += uint32_t(put);
  *done = uint16_t(put);
  return 0;
}

void FileSystem::write(Regs& r) {
  uint16_t n = r.cx;
  Memory& mem = k_.mem();
  const uint8_t* src = direct(mem, r.ds, r.dx, n);
  std::vector<uint8_t> tmp;
  if (!src && n) {
    tmp.resize(n);
    mem.read(r.ds, r.dx, tmp.data(), n);
    src = tmp.data();
  }
  uint16_t done = 0;
  if (uint16_t err = write_handle(r.bx, src, n, &done)) return r.fail(err);
  r.ax = done;
  r.ok();
}

// Moves f->pos without touching the descriptor. A target past the end is allowed; devices report
// position 0.
void FileSystem::seek(Regs& r) {
  OpenFile* f = handle_file(r.bx);
  if (!f) return r.fail(kErrBadHandle);
  if (r.al() > 2) return r.fail(kErrInvalidFunction);
  uint32_t off = uint32_t(r.cx) << 16 | r.dx;
  uint32_t pos = 0;
  if (f->dev == Device::None) {
    // From the start the offset is unsigned; from here or the end, signed.
    int64_t target = off;
    // The cast makes the offset signed: CX:DX = FFFFFFF6h means ten bytes back.
    if (r.al() == 1) target = int64_t(f->pos) + int32_t(off);
    if (r.al() == 2) {
      struct stat st;
      if (fstat(f->fd, &st) != 0) return r.fail(kErrAccessDenied);
      target = std::min<int64_t>(st.st_size, kMaxPos) + int32_t(off);
    }
    if (target < 0) return r.fail(kErrNegativeSeek);
    if (target > kMaxPos) return r.fail(kErrSeek);
    pos = f->pos = uint32_t(target);
    // Only a seek to offset 0 from the end sets at_end. Offset 0 from the current position merely
    // asks where the file stands and leaves the flag alone; every other seek clears it.
    if (r.al() != 1 || off != 0) f->at_end = r.al() == 2 && off == 0;
  }
  r.dx = uint16_t(pos >> 16);
  r.ax = uint16_t(pos);
  r.ok();
}

// Each step runs only if those before it succeeded, so the first error is the one reported.
// fcb_delete comes through here too, with registers it fills itself.
void FileSystem::remove(Regs& r) {
  std::string name;
  DosPath p;
  HostLoc loc;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err) err = parse_path(name, false, &p);
  if (!err && p.device != Device::None) err = kErrAccessDenied;
  if (!err) err = locate(p, &loc);
  if (!err && (!loc.exists || p.parts.empty())) err = kErrFileNotFound;
  if (!err && loc.mapped) err = kErrAccessDenied;
  // The host would let a read-only file be unlinked if its directory is writable; DOS refuses, so
  // the bit is checked here.
  if (!err && (S_ISDIR(loc.st.st_mode) || !(loc.st.st_mode & S_IWUSR))) err = kErrAccessDenied;
  if (!err) err = check_writable(p.drive);
  if (!err && unlink(loc.path.c_str()) != 0) err = dos_error(errno);
  if (err) {
    // The failure may mean that the cached listing no longer matches the host, so it is dropped
    // and the next lookup starts afresh.
    listings_.invalidate(loc.dir);
    return r.fail(err);
  }
  listings_.removed(loc.dir, p.parts.back());
  r.ok();
}

void FileSystem::rename(Regs& r) {
  std::string from_name, to_name;
  DosPath from, to;
  HostLoc a, b;
  uint16_t err = read_name(r.ds, r.dx, &from_name);
  if (!err) err = read_name(r.es, r.di, &to_name);
  if (!err) err = parse_path(from_name, false, &from);
  if (!err) err = parse_path(to_name, false, &to);
  if (!err && from.drive != to.drive) err = kErrNotSameDevice;
  if (!err && (from.device != Device::None || to.device != Device::None)) err = kErrAccessDenied;
  if (!err) err = locate(from, &a);
  if (!err && (!a.exists || from.parts.empty())) err = kErrFileNotFound;
  if (!err) err = locate(to, &b);
  if (!err && (b.exists || b.blocked || to.parts.empty() || a.mapped || b.mapped))
    err = kErrAccessDenied;
  if (!err && S_ISDIR(a.st.st_mode)) {
    // A directory may not move below itself, nor away from under a current directory.
    auto under = [](const std::vector<std::string>& path, const std::vector<std::string>& dir) {
      // True when dir is a leading part of path, or equal to it: moving \A to \A\B is refused
      // because {A} begins {A, B}.
      return dir.size() <= path.size() && std::equal(dir.begin(), dir.end(), path.begin());
    };
    if (under(to.parts, from.parts) || under(drive(from.drive)->cwd, from.parts))
      err = kErrAccessDenied;
  }
  if (!err) err = check_writable(from.drive);
  // RENAME_NOREPLACE covers the time since locate: a target that another program has made
  // meanwhile is refused, not overwritten.
  if (!err && renameat2(AT_FDCWD, a.path.c_str(), AT_FDCWD, b.path.c_str(), RENAME_NOREPLACE) != 0)
    err = errno == ENOENT ? kErrPathNotFound : kErrAccessDenied;
  if (err) {
    listings_.invalidate(a.dir);
    listings_.invalidate(b.dir);
    return r.fail(err);
  }
  // The new entry is a link when the old one was: a link keeps its checks.
  struct stat moved;
  bool link = lstat(b.path.c_str(), &moved) == 0 && S_ISLNK(moved.st_mode);
  listings_.removed(a.dir, from.parts.back());
  listings_.added(b.dir, to.parts.back(), link);
  r.ok();
}

void FileSystem::attributes(Regs& r) {
  if (r.al() > 1) return r.fail(kErrInvalidFunction);
  std::string name;
  DosPath p;
  HostLoc loc;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err) err = parse_path(name, false, &p);
  if (err) return r.fail(err);
  if (p.device != Device::None) {
    if (r.al() == 1) return r.fail(kErrAccessDenied);
    r.cx = r.ax = 0;
    return r.ok();
  }
  if ((err = locate(p, &loc))) return r.fail(err);
  if (!loc.exists) return r.fail(p.parts.empty() ? kErrPathNotFound : kErrFileNotFound);
  bool is_dir = S_ISDIR(loc.st.st_mode);
  // Looks at the first character of the host name, after the last slash, as the DOS name need not
  // show the dot.
  bool dot_name = !p.parts.empty() && loc.path[loc.path.rfind('/') + 1] == '.';
  if (r.al() == 0) {
    r.cx = r.ax = host_attr(loc.path, loc.st, dot_name);
    return r.ok();
  }
  // Refuses the volume label bit and bits above 3Fh. The directory bit 10h is let through, and the
  // mask below drops it; for a directory that mask drops read-only as well.
  if ((r.cx & 0x08) || (r.cx & 0xFFC0) || p.parts.empty() || loc.mapped)
    return r.fail(kErrAccessDenied);
  if ((err = check_writable(p.drive))) return r.fail(err);
  if (!set_host_attr(loc.path, loc.st, uint8_t(r.cx & (is_dir ? 0x26 : 0x27)), dot_name))
    return r.fail(kErrAccessDenied);
  r.ok();
}

void FileSystem::file_time(Regs& r) {
  OpenFile* f = handle_file(r.bx);
  if (!f) return r.fail(kErrBadHandle);
  if (r.al() > 1) return r.fail(kErrInvalidFunction);
  if (r.al() == 1) {
    if (f->dev == Device::None) {
      if (uint16_t err = check_writable(f->drive)) return r.fail(err);
      // Only noted here and applied by stamp_and_close, because later writes would change the host
      // time again. Until then a query gets the noted values back.
      f->stamp_set = true;
      f->stamp_time = r.cx;
      f->stamp_date = r.dx;
    }
    return r.ok();
  }
  if (f->stamp_set) {
    r.cx = f->stamp_time;
    r.dx = f->stamp_date;
    return r.ok();
  }
  // Devices have no file time, so they report the present moment.
  time_t t = time(nullptr);
  struct stat st;
  if (f->dev == Device::None && fstat(f->fd, &st) == 0) t = st.st_mtime;
  dos_stamp(t, &r.cx, &r.dx);
  r.ok();
}

void FileSystem::dup(Regs& r) {
  HandleTable t(k_.mem(), k_.current_psp());
  int s = t.get(r.bx);
  if (s < 0 || sft_[s].refs == 0) return r.fail(kErrBadHandle);
  int h = t.free_slot();
  if (h < 0) return r.fail(kErrTooManyOpen);
  t.set(h, uint8_t(s));
  // Both handles now share one SFT entry, and with it the position, the access and a pending time
  // stamp.
  sft_[s].refs++;
  r.ax = uint16_t(h);
  r.ok();
}

void FileSystem::force_dup(Regs& r) {
  HandleTable t(k_.mem(), k_.current_psp());
  int s = t.get(r.bx);
  if (s < 0 || sft_[s].refs == 0 || r.cx >= t.size()) return r.fail(kErrBadHandle);
  // A handle forced onto itself is left as it is and succeeds.
  if (r.cx != r.bx) {
    int old = t.get(r.cx);
    t.set(r.cx, uint8_t(s));
    sft_[s].refs++;
    // The old file is released after the new reference is counted. If both handles already shared
    // the slot, its count goes from 2 to 3 and back to 2, and the file stays open.
    if (old >= 0) release(uint8_t(old));
  }
  r.ok();
}

}  // namespace machine
