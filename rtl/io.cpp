/*
 * Maps C-style handle calls onto DOS calls. Nearly all the logic is in open, which picks between
 * creating, opening and cutting a file; the rest pass their arguments straight to DOS.
 */
#include "rtl/io.h"

#include "dos/dosapi.h"

namespace rtl {

int last_error() { return dos_error(); }
void set_last_error(int doserr) { dos_set_error(uint16_t(doserr)); }

int open(const char* name, unsigned flags, unsigned) {
  uint8_t access = uint8_t(flags & OF_ACCMODE);
  int fd;
  if ((flags & OF_CREAT) && (flags & OF_EXCL)) {
    if (dos_get_attr(name) >= 0) {
      set_last_error(80);  // file exists
      return -1;
    }
    fd = dos_create(name);
  } else if ((flags & OF_CREAT) && (flags & OF_TRUNC)) {
    fd = dos_create(name);
  } else {
    fd = dos_open(name, access);
    // Only a missing file is created; on other failures, such as a bad path, the first error
    // stands.
    if (fd < 0 && (flags & OF_CREAT) && dos_error() == DOSERR_FILE_NOT_FOUND) {
      // Made new, never cut: another program may have made it since.
      fd = dos_create_new(name);
      // Losing that race is no failure: the file now there is opened as if it had been found.
      if (fd < 0 && dos_error() == DOSERR_FILE_EXISTS) fd = dos_open(name, access);
    } else if (fd >= 0 && (flags & OF_TRUNC)) {
      dos_write(fd, "", 0);  // a write of nothing cuts the file here
    }
  }
  // Appending is a single move to the end at open; write does not seek again.
  if (fd >= 0 && (flags & OF_APPEND)) dos_seek(fd, 0, DOS_SEEK_END);
  return fd;
}

int close(int fd) { return dos_close(fd); }
long read(int fd, void* buf, size_t n) { return dos_read(fd, buf, n); }
long write(int fd, const void* buf, size_t n) { return dos_write(fd, buf, n); }
long lseek(int fd, long offset, int whence) { return dos_seek(fd, offset, uint8_t(whence)); }
int dup(int fd) { return dos_dup(fd); }
int dup2(int fd, int target) { return dos_dup2(fd, target); }
int unlink(const char* name) { return dos_delete(name); }
int ioctl_info(int fd) { return dos_ioctl_info(fd); }

}  // namespace rtl
