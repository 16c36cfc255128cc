// Program execution: builds the command tail, the two FCBs and the parameter
// block in the transfer area, starts the child with DOS exec and waits for it.
#include "dos/exec.h"

#include <cstring>

#include "dos/dosapi.h"
#include "dos/handlers.h"
#include "dos/int86.h"
#include "dos/session_state.h"
#include "rtl/assert.h"

namespace {

// Where exec keeps its DOS structures in the transfer area.
constexpr uint16_t kTailOff = kXferFree;            // 128 bytes
constexpr uint16_t kFcb1Off = kTailOff + 128;       // 37 bytes each
constexpr uint16_t kFcb2Off = kFcb1Off + 40;
constexpr uint16_t kBlockOff = kFcb2Off + 40;       // 14 bytes
constexpr uint16_t kPathOff = kBlockOff + 16;
constexpr size_t kPathMax = kXferBuf - kPathOff;    // with its NUL

constexpr size_t kFcbSize = 37;
constexpr size_t kTailTextMax = 126;  // length byte, text and CR fill 128 bytes
constexpr uint8_t kEndedByBreak = 1;
constexpr int kBreakExitCode = 3;  // for a child that Ctrl-C ended with code 0

int start_error = 0;  // of the last exec
SESSION_STATE(start_error);

// An unused FCB: default drive, a blank name.
void clear_fcb(uint16_t seg, uint16_t off) {
  uint8_t fcb[kFcbSize] = {};
  memset(fcb + 1, ' ', 11);
  dos::far_write(seg, off, fcb, sizeof fcb);
}

// DOS 29h with AL = 1 from seg:*si into the FCB at seg:fcb; false on a bad drive.
bool parse_fcb(uint16_t seg, uint16_t* si, uint16_t fcb) {
  dos::Regs r;
  r.ax = 0x2901;
  r.ds = r.es = seg;
  r.si = *si;
  r.di = fcb;
  dos::int21(r);
  *si = r.si;
  return r.al() != 0xFF;
}

}  // namespace

int exec(const char* cmd, const char* cmdLine, uint16_t env_seg) {
  RTL_ASSERT(cmd);
  RTL_ASSERT(cmdLine);
  const uint16_t seg = dos::xfer_seg();

  // The tail; a text that would not fit is cut where DOS would cut it, and
  // a full one goes without the zero byte, which DOS does not need.
  size_t n = strlen(cmdLine);
  uint8_t tail[128] = {};
  if (n > kTailTextMax) n = kTailTextMax;
  tail[0] = uint8_t(n);
  memcpy(tail + 1, cmdLine, n);
  tail[1 + n] = '\r';
  dos::far_write(seg, kTailOff, tail, sizeof tail);

  uint8_t block[14];
  auto put = [&](int at, uint16_t v) {
    block[at] = uint8_t(v);
    block[at + 1] = uint8_t(v >> 8);
  };
  put(0, env_seg);
  put(2, kTailOff), put(4, seg);
  put(6, kFcb1Off), put(8, seg);
  put(10, kFcb2Off), put(12, seg);
  dos::far_write(seg, kBlockOff, block, sizeof block);

  clear_fcb(seg, kFcb1Off);
  clear_fcb(seg, kFcb2Off);
  uint16_t si = kTailOff + 1;
  if (parse_fcb(seg, &si, kFcb1Off)) parse_fcb(seg, &si, kFcb2Off);

  size_t path_len = strlen(cmd);
  start_error = DOSERR_PATH_NOT_FOUND;
  if (path_len >= kPathMax) return start_error;
  dos::far_write(seg, kPathOff, cmd, path_len + 1);
  start_error = exec_raw(seg, kPathOff, seg, kBlockOff);
  if (start_error) return start_error;

  dos::Regs r;
  r.ax = 0x4D00;
  dos::int21(r);
  int code = r.al();
  if (r.ah() == kEndedByBreak) {
    break_seen = 1;
    if (code == 0) code = kBreakExitCode;
  }
  return code;
}

int exec_start_error() { return start_error; }

// The shell's stack is the host's own, which the call cannot lose, so there
// is no stack segment and pointer to put back.
int exec_raw(uint16_t path_seg, uint16_t path_off, uint16_t block_seg, uint16_t block_off) {
  dos::Regs r;
  r.ax = 0x4B00;
  r.ds = path_seg;
  r.dx = path_off;
  r.es = block_seg;
  r.bx = block_off;
  dos::int21(r);
  return r.carry() ? r.ax : 0;
}
