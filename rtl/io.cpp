#include "rtl/io.h"

#include <cstring>

#include "dos/int86.h"

namespace rtl {

namespace {

// The run-time library's share of the transfer area: the upper half, so that
// the DTA and names used by other modules in the lower half stay untouched.
constexpr uint16_t kNameOff = 0x7E00;
constexpr uint16_t kNameMax = 0x200;
constexpr uint16_t kDataOff = 0x4000;
constexpr uint16_t kDataMax = kNameOff - kDataOff;

struct IoState {
  int last_error = 0;
};
IoState io;

bool call(dos::Regs& r) {
  dos::int21(r);
  if (r.carry()) {
    io.last_error = r.ax;
    return false;
  }
  return true;
}

// Copies an ASCIIZ name into the transfer area; false when it does not fit.
bool put_name(const char* name, dos::Regs& r) {
  size_t n = std::strlen(name);
  if (n >= kNameMax) {
    io.last_error = 3;  // path not found
    return false;
  }
  dos::far_write(dos::xfer_seg(), kNameOff, name, n + 1);
  r.ds = dos::xfer_seg();
  r.dx = kNameOff;
  return true;
}

bool exists(const char* name) {
  dos::Regs r;
  r.ax = 0x4300;
  if (!put_name(name, r)) return false;
  dos::int21(r);
  return !r.carry();
}

int create(const char* name, bool exclusive) {
  dos::Regs r;
  r.ax = exclusive ? 0x5B00 : 0x3C00;
  r.cx = 0;
  if (!put_name(name, r) || !call(r)) return -1;
  return r.ax;
}

}  // namespace

int last_error() { return io.last_error; }
void set_last_error(int doserr) { io.last_error = doserr; }

int open(const char* name, unsigned flags, unsigned perm) {
  unsigned acc = flags & O_ACCMODE;
  int fd;
  if ((flags & O_CREAT) && (flags & O_EXCL)) {
    if (exists(name)) {
      io.last_error = 80;  // file exists
      return -1;
    }
    fd = create(name, true);
  } else if ((flags & O_CREAT) && (flags & O_TRUNC)) {
    fd = create(name, false);
  } else {
    dos::Regs r;
    r.ax = uint16_t(0x3D00 | acc);
    if (!put_name(name, r)) return -1;
    if (call(r)) {
      fd = r.ax;
      if (flags & O_TRUNC) write(fd, "", 0);
    } else if ((flags & O_CREAT) && (io.last_error == 2)) {
      fd = create(name, false);
    } else {
      return -1;
    }
  }
  if (fd >= 0 && (flags & O_APPEND)) lseek(fd, 0, SEEK_END_);
  return fd;
}

int close(int fd) {
  dos::Regs r;
  r.ax = 0x3E00;
  r.bx = uint16_t(fd);
  return call(r) ? 0 : -1;
}

long read(int fd, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    uint16_t chunk = uint16_t(n - done < kDataMax ? n - done : kDataMax);
    dos::Regs r;
    r.ax = 0x3F00;
    r.bx = uint16_t(fd);
    r.cx = chunk;
    r.ds = dos::xfer_seg();
    r.dx = kDataOff;
    if (!call(r)) return done ? long(done) : -1;
    dos::far_read(dos::xfer_seg(), kDataOff, p + done, r.ax);
    done += r.ax;
    if (r.ax < chunk) break;
  }
  return long(done);
}

long write(int fd, const void* buf, size_t n) {
  auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  do {
    uint16_t chunk = uint16_t(n - done < kDataMax ? n - done : kDataMax);
    dos::far_write(dos::xfer_seg(), kDataOff, p + done, chunk);
    dos::Regs r;
    r.ax = 0x4000;
    r.bx = uint16_t(fd);
    r.cx = chunk;
    r.ds = dos::xfer_seg();
    r.dx = kDataOff;
    if (!call(r)) return done ? long(done) : -1;
    done += r.ax;
    if (r.ax < chunk) break;
  } while (done < n);
  return long(done);
}

long lseek(int fd, long offset, int whence) {
  dos::Regs r;
  r.ax = uint16_t(0x4200 | (whence & 3));
  r.bx = uint16_t(fd);
  uint32_t off = uint32_t(offset);
  r.cx = uint16_t(off >> 16);
  r.dx = uint16_t(off);
  if (!call(r)) return -1;
  return long(uint32_t(r.dx) << 16 | r.ax);
}

int dup(int fd) {
  dos::Regs r;
  r.ax = 0x4500;
  r.bx = uint16_t(fd);
  return call(r) ? r.ax : -1;
}

int dup2(int fd, int target) {
  dos::Regs r;
  r.ax = 0x4600;
  r.bx = uint16_t(fd);
  r.cx = uint16_t(target);
  return call(r) ? 0 : -1;
}

int unlink(const char* name) {
  dos::Regs r;
  r.ax = 0x4100;
  if (!put_name(name, r) || !call(r)) return -1;
  return 0;
}

int ioctl_info(int fd) {
  dos::Regs r;
  r.ax = 0x4400;
  r.bx = uint16_t(fd);
  return call(r) ? r.dx : -1;
}

}  // namespace rtl
