// DOS error codes that the kernel's services return in AX with carry set.
#pragma once
#include <cstdint>

#include "machine/cpu/regs.h"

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
  kErrInvalidAccess = 12,
  kErrInvalidDrive = 15,
  kErrCurrentDir = 16,   // the directory is some drive's current one
  kErrNotSameDevice = 17,
  kErrNoMoreFiles = 18,
  kErrSeek = 25,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrFileExists = 80,
  kErrFailOnInt24 = 83,  // the critical-error handler answered Fail
  kErrNegativeSeek = 131,
};

// A call's end: carry clear, or set with the error in AX.
inline void answer(Regs& r, uint16_t error) {
  if (error) r.fail(error);
  else r.ok();
}

}  // namespace machine
