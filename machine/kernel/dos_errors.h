// DOS error codes that the kernel's services return in AX with carry set.
#pragma once
#include <cstdint>

namespace machine {

enum : uint16_t {
  kErrInvalidFunction = 1,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpen = 4,
  kErrAccessDenied = 5,
  kErrBadHandle = 6,
  kErrArenaTrashed = 7,
  kErrNoMemory = 8,
  kErrBadBlock = 9,
  kErrBadFormat = 11,
  kErrInvalidDrive = 15,
  kErrCurrentDir = 16,   // the directory is some drive's current one
  kErrNoMoreFiles = 18,
  kErrFailOnInt24 = 83,  // the critical-error handler answered Fail
};

}  // namespace machine
