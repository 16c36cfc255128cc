// Tessera's own call FE01h: copies between two handles inside the host, so
// that a copy from one host file to another costs one host call per block
// instead of a read and a write through machine memory.
//   in:  BX source handle, DX destination handle, CX most KiB to copy
//   out: carry clear, DX:AX bytes copied (0: the source is at its end),
//        CX = 5445h ("TE", the call is there); both positions moved on
//        carry set, AX = 1 when the two are not plain host files (a mapped
//        file takes only appended writes), or the host refused, so the
//        caller copies the usual way; 6: bad handle
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"

namespace machine {

namespace {

constexpr uint64_t kMaxDosPos = 0xFFFFFFFF;  // positions DOS can name
constexpr uint16_t kServed = 0x5445;

}  // namespace

void FileSystem::host_copy(Regs& r) {
  OpenFile* in = handle_file(r.bx);
  OpenFile* out = handle_file(r.dx);
  if (!in || !out) return r.fail(kErrBadHandle);
  if (in->dev != Device::None || out->dev != Device::None || in->access == 1 || out->access == 0 ||
      in == out || out->mapped)
    return r.fail(kErrInvalidFunction);
  struct stat st;
  if (fstat(in->fd, &st) != 0) return r.fail(kErrInvalidFunction);
  const uint64_t size = std::min<uint64_t>(st.st_size, kMaxDosPos);
  const uint64_t left = size > in->pos ? size - in->pos : 0;
  const uint64_t want = std::min({uint64_t(r.cx) * 1024, left, kMaxDosPos - out->pos});
  ssize_t got = 0;
  if (left) {
    // A destination at the end of what DOS can address: the usual write fails there.
    if (!want) return r.fail(kErrInvalidFunction);
    if (uint16_t err = check_writable(out->drive)) return r.fail(err);
    off_t from = in->pos, to = out->pos;
    got = copy_file_range(in->fd, &from, out->fd, &to, want, 0);
  }
  // A host that cannot (other file systems, an append-only handle, a full
  // disk) leaves the copy, and its error reporting, to the usual way.
  if (got < 0) return r.fail(kErrInvalidFunction);
  in->pos += uint32_t(got);
  out->pos += uint32_t(got);
  if (got) out->written = true;
  r.ax = uint16_t(got);
  r.dx = uint16_t(uint64_t(got) >> 16);
  r.cx = kServed;
  r.ok();
}

}  // namespace machine
