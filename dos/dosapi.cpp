#include "dos/dosapi.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dos/int86.h"
#include "dos/session_state.h"

namespace {

// Written only on failure or by dos_set_error, so it is meaningful just after a wrapper has
// reported an error.
uint16_t g_error = 0;
SESSION_STATE(g_error);

// Runs INT 21h; on carry keeps the error code and answers false.
bool call(dos::Regs& r) {
  dos::int21(r);
  if (r.carry()) {
    g_error = r.ax;
    return false;
  }
  return true;
}

int fail(uint16_t code) {
  g_error = code;
  return -1;
}

// Copies an ASCIIZ name into a transfer slot; false when it does not fit.
bool put_name(uint16_t slot, const char* name) {
  size_t n = std::strlen(name);
  // The NUL needs room too: 1023 characters fill the 1024-byte slot exactly, and 1024 are refused
  // because the NUL would land in whatever follows the slot.
  if (n >= kXferNameMax) return false;
  dos::far_write(dos::xfer_seg(), slot, name, n + 1);
  return true;
}

// Reads an ASCIIZ result from a transfer slot into out (always terminated).
void get_name(uint16_t slot, char* out, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  // Stops one short of size to keep room for the NUL: with size 4, "ABCDEF" comes out as "ABC".
  // The second bound keeps an unterminated result from being read past its slot.
  for (; i + 1 < size && i < kXferNameMax; ++i) {
    out[i] = char(dos::peekb(dos::xfer_seg(), uint16_t(slot + i)));
    if (!out[i]) return;
  }
  out[i] = 0;
}

// A call that takes one name in DS:DX; false (error kept) on failure.
bool name_call(dos::Regs& r, const char* name) {
  // A name that is too long is reported as a bad path without DOS being called; cutting it short
  // could make the call act on a different file.
  if (!put_name(kXferName1, name)) {
    g_error = DOSERR_PATH_NOT_FOUND;
    return false;
  }
  r.ds = dos::xfer_seg();
  r.dx = kXferName1;
  return call(r);
}

int name_call(uint16_t ax, const char* name, uint16_t cx = 0) {
  dos::Regs r;
  r.ax = ax;
  r.cx = cx;
  return name_call(r, name) ? 0 : -1;
}

// A call on a handle that answers AX, or -1.
int handle_call(uint16_t ax, int handle, uint16_t cx = 0) {
  dos::Regs r;
  r.ax = ax;
  r.bx = uint16_t(handle);
  r.cx = cx;
  // AX is unsigned and widens to int, so even FFFFh is returned as 65535 and cannot be confused
  // with -1.
  return call(r) ? r.ax : -1;
}

// Lays the record out as DOS keeps it in the DTA: 21 reserved bytes, attribute at 21, time at 22,
// date at 24, size at 26 and name at 30, 43 bytes in all. Writing the words byte by byte, low byte
// first, keeps the host's struct padding and byte order out of it.
void dta_to_xfer(const DosFind& f) {
  uint8_t raw[43];
  std::memcpy(raw, f.reserved, 21);
  raw[21] = f.attr;
  raw[22] = uint8_t(f.time), raw[23] = uint8_t(f.time >> 8);
  raw[24] = uint8_t(f.date), raw[25] = uint8_t(f.date >> 8);
  for (int i = 0; i < 4; ++i) raw[26 + i] = uint8_t(f.size >> (8 * i));
  std::memcpy(raw + 30, f.name, 13);
  dos::far_write(dos::xfer_seg(), kXferDta, raw, sizeof raw);
}

// Reverses dta_to_xfer with the same offsets. The last name byte is forced to NUL, which still
// leaves 12 characters, enough for an 8.3 name with its dot.
void dta_from_xfer(DosFind& f) {
  uint8_t raw[43];
  dos::far_read(dos::xfer_seg(), kXferDta, raw, sizeof raw);
  std::memcpy(f.reserved, raw, 21);
  f.attr = raw[21];
  f.time = uint16_t(raw[22] | raw[23] << 8);
  f.date = uint16_t(raw[24] | raw[25] << 8);
  f.size = uint32_t(raw[26]) | uint32_t(raw[27]) << 8 | uint32_t(raw[28]) << 16 |
           uint32_t(raw[29]) << 24;
  std::memcpy(f.name, raw + 30, 13);
  f.name[12] = 0;
}

void use_shell_dta() { dos_set_dta(dos::xfer_seg(), kXferDta); }

}  // namespace

uint16_t dos_error() { return g_error; }
void dos_set_error(uint16_t code) { g_error = code; }

int dos_open(const char* name, uint8_t mode) {
  dos::Regs r;
  r.set_ax(0x3D, mode);
  return name_call(r, name) ? r.ax : -1;
}

int dos_create(const char* name, uint16_t attr) {
  dos::Regs r;
  r.ax = 0x3C00;
  r.cx = attr;
  return name_call(r, name) ? r.ax : -1;
}

int dos_create_new(const char* name, uint16_t attr) {
  dos::Regs r;
  r.ax = 0x5B00;
  r.cx = attr;
  return name_call(r, name) ? r.ax : -1;
}

int dos_close(int handle) { return handle_call(0x3E00, handle) < 0 ? -1 : 0; }

int dos_read_far(int handle, uint16_t seg, uint16_t off, uint16_t n) {
  dos::Regs r;
  r.ax = 0x3F00;
  r.bx = uint16_t(handle);
  r.cx = n;
  r.ds = seg;
  r.dx = off;
  return call(r) ? r.ax : -1;
}

int dos_write_far(int handle, uint16_t seg, uint16_t off, uint16_t n) {
  dos::Regs r;
  r.ax = 0x4000;
  r.bx = uint16_t(handle);
  r.cx = n;
  r.ds = seg;
  r.dx = off;
  return call(r) ? r.ax : -1;
}

long dos_host_copy(int from, int to, uint16_t kib) {
  constexpr uint16_t kServed = 0x5445;
  dos::Regs r;
  r.ax = 0xFE01;
  r.bx = uint16_t(from);
  r.dx = uint16_t(to);
  r.cx = kib;
  if (!call(r)) return -1;
  // A clear carry is not enough to count as success: CX must also have changed from the requested
  // size to kServed. Otherwise the caller gets error 1 and falls back to ordinary reads and
  // writes.
  if (r.cx != kServed) {
    dos_set_error(DOSERR_INVALID_FUNCTION);
    return -1;
  }
  // The count is 32 bits wide in DX:AX; DX = 1 with AX = 0 means 65536 bytes.
  return long(uint32_t(r.dx) << 16 | r.ax);
}

int dos_same_file(const char* a, const char* b) {
  constexpr uint16_t kServed = 0x5445;
  if (!put_name(kXferName1, a) || !put_name(kXferName2, b)) return fail(DOSERR_PATH_NOT_FOUND);
  dos::Regs r;
  r.ax = 0xFE02;
  r.ds = r.es = dos::xfer_seg();
  r.si = kXferName1;
  r.di = kXferName2;
  if (!call(r)) return -1;
  if (r.cx != kServed) return fail(DOSERR_INVALID_FUNCTION);
  return r.al() ? 1 : 0;
}

// Reads in pieces of at most 7000h (28672) bytes through the shared buffer. Asking for 100010
// bytes of a 100000-byte file takes three full pieces (86016 bytes), then a request for 13994 that
// yields 13984; that short piece ends the loop.
int dos_read(int handle, void* buf, size_t n) {
  auto* out = static_cast<uint8_t*>(buf);
  size_t total = 0;
  // The total is returned as an int, so larger requests are cut to what an int can hold.
  n = std::min<size_t>(n, INT_MAX);
  while (total < n) {
    uint16_t chunk = uint16_t(std::min<size_t>(n - total, kXferBufSize));
    int got = dos_read_far(handle, dos::xfer_seg(), kXferBuf, chunk);
    // Bytes already delivered take precedence over a later failure: the caller sees a short count,
    // and the code stays in dos_error().
    if (got < 0) return total ? int(total) : -1;
    dos::far_read(dos::xfer_seg(), kXferBuf, out + total, size_t(got));
    total += size_t(got);
    // A short piece means end of file or, on a device such as the console, the end of a line;
    // asking again could block waiting for more input.
    if (got < chunk) break;
  }
  return int(total);
}

int dos_write(int handle, const void* buf, size_t n) {
  auto* in = static_cast<const uint8_t*>(buf);
  size_t total = 0;
  n = std::min<size_t>(n, INT_MAX);
  // The body runs at least once, so n = 0 still reaches DOS. A write of zero bytes sets the file's
  // length to the current position, and a plain while loop would lose that.
  do {
    uint16_t chunk = uint16_t(std::min<size_t>(n - total, kXferBufSize));
    dos::far_write(dos::xfer_seg(), kXferBuf, in + total, chunk);
    dos::Regs r;
    r.ax = 0x4000;
    r.bx = uint16_t(handle);
    r.cx = chunk;
    r.ds = dos::xfer_seg();
    r.dx = kXferBuf;
    if (!call(r)) return total ? int(total) : -1;
    total += r.ax;
    // DOS reports a full disk as a short count without carry, so no error code is set here;
    // callers have to compare the result with n.
    if (r.ax < chunk) break;
  } while (total < n);
  return int(total);
}

long dos_seek(int handle, long offset, uint8_t origin) {
  dos::Regs r;
  r.set_ax(0x42, origin);
  r.bx = uint16_t(handle);
  // The signed offset is split into CX:DX. An offset of -5 becomes CX = FFFFh and DX = FFFBh,
  // which DOS reads as negative when seeking from the current position or the end.
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  if (!call(r)) return -1;
  return long(uint32_t(r.dx) << 16 | r.ax);
}

int dos_dup(int handle) { return handle_call(0x4500, handle); }
int dos_dup2(int handle, int target) {
  return handle_call(0x4600, handle, uint16_t(target)) < 0 ? -1 : 0;
}

int dos_delete(const char* name) { return name_call(0x4100, name); }

int dos_rename(const char* from, const char* to) {
  // Both names must be in place before the call, each in its own slot; if either does not fit, DOS
  // is not called.
  if (!put_name(kXferName1, from) || !put_name(kXferName2, to))
    return fail(DOSERR_PATH_NOT_FOUND);
  dos::Regs r;
  r.ax = 0x5600;
  r.ds = r.es = dos::xfer_seg();
  r.dx = kXferName1;
  r.di = kXferName2;
  return call(r) ? 0 : -1;
}

int dos_get_attr(const char* name) {
  dos::Regs r;
  r.ax = 0x4300;
  // This service answers in CX, not AX.
  return name_call(r, name) ? r.cx : -1;
}

int dos_set_attr(const char* name, uint16_t attr) { return name_call(0x4301, name, attr); }

int dos_get_ftime(int handle, uint16_t* date, uint16_t* time) {
  dos::Regs r;
  r.ax = 0x5700;
  r.bx = uint16_t(handle);
  if (!call(r)) return -1;
  *date = r.dx;
  *time = r.cx;
  return 0;
}

int dos_set_ftime(int handle, uint16_t date, uint16_t time) {
  dos::Regs r;
  r.ax = 0x5701;
  r.bx = uint16_t(handle);
  r.cx = time;
  r.dx = date;
  return call(r) ? 0 : -1;
}

int dos_ioctl_info(int handle) {
  dos::Regs r;
  r.ax = 0x4400;
  r.bx = uint16_t(handle);
  return call(r) ? r.dx : -1;
}

int dos_input_ready(int handle) {
  dos::Regs r;
  r.ax = 0x4406;
  r.bx = uint16_t(handle);
  if (!call(r)) return -1;
  return r.al() == 0xFF ? 1 : 0;
}

int dos_drive_removable(int drive) {
  dos::Regs r;
  r.ax = 0x4408;
  r.bx = uint16_t(drive);
  return call(r) ? r.ax : -1;
}

int dos_mkdir(const char* name) { return name_call(0x3900, name); }
int dos_rmdir(const char* name) { return name_call(0x3A00, name); }
int dos_chdir(const char* name) { return name_call(0x3B00, name); }

int dos_getcwd(int drive, char* buf, size_t size) {
  dos::Regs r;
  r.ax = 0x4700;
  r.dx = uint16_t(drive);
  r.ds = dos::xfer_seg();
  // DOS writes the path into the first name slot, replacing any name left there.
  r.si = kXferName1;
  if (!call(r)) return -1;
  get_name(kXferName1, buf, size);
  return 0;
}

int dos_get_drive() {
  dos::Regs r;
  r.ax = 0x1900;
  // This service has no failure answer, so carry is not examined and dos_error() stays as it was.
  dos::int21(r);
  return r.al();
}

int dos_set_drive(int drive) {
  dos::Regs r;
  r.ax = 0x0E00;
  r.dx = uint16_t(drive);
  dos::int21(r);
  return r.al();
}

int dos_canonical(const char* name, char* out, size_t size) {
  if (!put_name(kXferName1, name)) return fail(DOSERR_PATH_NOT_FOUND);
  dos::Regs r;
  r.ax = 0x6000;
  r.ds = r.es = dos::xfer_seg();
  r.si = kXferName1;
  // The result goes to the second slot so that it cannot overwrite the input while DOS is still
  // reading it.
  r.di = kXferName2;
  if (!call(r)) return -1;
  get_name(kXferName2, out, size);
  return 0;
}

int dos_disk_free(int drive, DiskFree* out) {
  dos::Regs r;
  r.ax = 0x3600;
  r.dx = uint16_t(drive);
  dos::int21(r);
  // An invalid drive is signalled by AX = FFFFh rather than by carry, so the error code is
  // supplied here.
  if (r.ax == 0xFFFF) return fail(DOSERR_BAD_DRIVE);
  *out = {r.ax, r.bx, r.cx, r.dx};
  return 0;
}

int dos_disk_serial(int drive, DiskSerial* out) {
  dos::Regs r;
  r.ax = 0x6900;
  r.bx = uint16_t(drive);
  r.ds = dos::xfer_seg();
  r.dx = kXferName1;
  if (!call(r)) return -1;
  // The block holds the serial number at offset 2, low byte first, the 11-byte label at 6 and the
  // 8-byte file system type at 11h. Neither text is terminated.
  uint8_t raw[0x1A];
  dos::far_read(dos::xfer_seg(), kXferName1, raw, sizeof raw);
  out->serial = uint32_t(raw[2]) | uint32_t(raw[3]) << 8 | uint32_t(raw[4]) << 16 |
                uint32_t(raw[5]) << 24;
  // Adds the NUL, then strips blanks and NULs from the end only: "MY DISK" padded to 11 bytes
  // keeps its inner blank. dst must hold n + 1 bytes.
  auto trimmed = [](char* dst, const uint8_t* src, int n) {
    std::memcpy(dst, src, size_t(n));
    dst[n] = 0;
    while (n > 0 && (dst[n - 1] == ' ' || dst[n - 1] == 0)) dst[--n] = 0;
  };
  trimmed(out->label, raw + 6, 11);
  trimmed(out->fs_type, raw + 0x11, 8);
  return 0;
}

int dos_findfirst(const char* pattern, uint16_t attr, DosFind* f) {
  // Other code may have moved the DTA with dos_set_dta, so it is pointed back at the shell's slot
  // before each search. It stays there afterwards.
  use_shell_dta();
  dos::Regs r;
  r.ax = 0x4E00;
  r.cx = attr;
  if (!name_call(r, pattern)) return -1;
  dta_from_xfer(*f);
  return 0;
}

int dos_findnext(DosFind* f) {
  use_shell_dta();
  // DOS resumes from whatever search state the DTA holds. Without this copy, a search would carry
  // on from the one that used the slot last.
  dta_to_xfer(*f);
  dos::Regs r;
  r.ax = 0x4F00;
  // On failure *f is left untouched, still describing the last match.
  if (!call(r)) return -1;
  dta_from_xfer(*f);
  return 0;
}

void dos_set_dta(uint16_t seg, uint16_t off) {
  dos::Regs r;
  r.ax = 0x1A00;
  r.ds = seg;
  r.dx = off;
  dos::int21(r);
}

void dos_get_dta(uint16_t* seg, uint16_t* off) {
  dos::Regs r;
  r.ax = 0x2F00;
  dos::int21(r);
  *seg = r.es;
  *off = r.bx;
}

DosDate dos_get_date() {
  dos::Regs r;
  r.ax = 0x2A00;
  dos::int21(r);
  return {r.cx, uint8_t(r.dx >> 8), uint8_t(r.dx), r.al()};
}

int dos_set_date(const DosDate& d) {
  dos::Regs r;
  r.ax = 0x2B00;
  r.cx = d.year;
  // Month goes in DH and day in DL, so 31 December is 0C1Fh. The weekday is not passed, as DOS
  // works it out itself.
  r.dx = uint16_t(d.month << 8 | d.day);
  dos::int21(r);
  // Rejection is reported in AL, not by carry.
  return r.al() == 0 ? 0 : fail(DOSERR_INVALID_PARAM);
}

DosClock dos_get_time() {
  dos::Regs r;
  r.ax = 0x2C00;
  dos::int21(r);
  return {uint8_t(r.cx >> 8), uint8_t(r.cx), uint8_t(r.dx >> 8), uint8_t(r.dx)};
}

int dos_set_time(const DosClock& t) {
  dos::Regs r;
  r.ax = 0x2D00;
  // Hour and minute share CX: 13:45 is 0D2Dh.
  r.cx = uint16_t(t.hour << 8 | t.minute);
  r.dx = uint16_t(t.second << 8 | t.hundredths);
  dos::int21(r);
  return r.al() == 0 ? 0 : fail(DOSERR_INVALID_PARAM);
}

int dos_get_break() {
  dos::Regs r;
  r.ax = 0x3300;
  dos::int21(r);
  // Only DL carries the flag; DH is masked off.
  return r.dx & 0xFF ? 1 : 0;
}

void dos_set_break(int on) {
  dos::Regs r;
  r.ax = 0x3301;
  r.dx = on ? 1 : 0;
  dos::int21(r);
}

int dos_get_verify() {
  dos::Regs r;
  r.ax = 0x5400;
  dos::int21(r);
  return r.al() ? 1 : 0;
}

void dos_set_verify(int on) {
  dos::Regs r;
  r.set_ax(0x2E, on ? 1 : 0);
  dos::int21(r);
}

DosVersion dos_version() {
  dos::Regs r;
  r.ax = 0x3000;
  dos::int21(r);
  // Values follow the struct's order: AL, AH, BH, CH, CL, BL.
  return {r.al(), r.ah(), uint8_t(r.bx >> 8), uint8_t(r.cx >> 8), uint8_t(r.cx), uint8_t(r.bx)};
}

int dos_boot_drive() {
  dos::Regs r;
  r.ax = 0x3305;
  dos::int21(r);
  // Carry, AL = FFh and a drive number of 0 all count as no answer, and drive C is assumed.
  if (r.carry() || r.al() == 0xFF || (r.dx & 0xFF) == 0) return 3;
  return r.dx & 0xFF;
}

uint16_t dos_get_psp() {
  dos::Regs r;
  r.ax = 0x5100;
  dos::int21(r);
  return r.bx;
}

void dos_get_vector(uint8_t n, uint16_t* seg, uint16_t* off) {
  dos::Regs r;
  r.set_ax(0x35, n);
  dos::int21(r);
  *seg = r.es;
  *off = r.bx;
}

void dos_set_vector(uint8_t n, uint16_t seg, uint16_t off) {
  dos::Regs r;
  r.set_ax(0x25, n);
  r.ds = seg;
  r.dx = off;
  dos::int21(r);
}
