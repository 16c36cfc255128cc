// Low-level file handles of the run-time library: DOS handles with the
// familiar open/read/write/close calls. Failures return -1 and leave the DOS
// error code in last_error().
#pragma once
#include <cstddef>
#include <cstdint>

namespace rtl {

// Open flags of a DOS C library, named so that they never meet the host's macros.
enum : unsigned {
  OF_RDONLY = 0x0000,
  OF_WRONLY = 0x0001,
  OF_RDWR = 0x0002,
  OF_ACCMODE = 0x0003,
  OF_APPEND = 0x0008,
  OF_CREAT = 0x0100,
  OF_TRUNC = 0x0200,
  OF_EXCL = 0x0400,
  OF_TEXT = 0x4000,
  OF_BINARY = 0x8000,
};
// Permission bits for a created file.
enum : unsigned { PERM_READ = 0x0100, PERM_WRITE = 0x0080 };

enum { SEEK_SET_ = 0, SEEK_CUR_ = 1, SEEK_END_ = 2 };

int last_error();
void set_last_error(int doserr);

int open(const char* name, unsigned flags, unsigned perm = PERM_READ | PERM_WRITE);
int close(int fd);
// Byte counts; -1 on failure.
long read(int fd, void* buf, size_t n);
long write(int fd, const void* buf, size_t n);
long lseek(int fd, long offset, int whence);
int dup(int fd);
int dup2(int fd, int target);
int unlink(const char* name);
// The DOS device-information word of a handle (INT 21h 4400h), -1 on failure.
int ioctl_info(int fd);

}  // namespace rtl
