// The system file table and the per-process handle tables that index it.
// A process's handle table is the one its PSP points at: count at 32h, far
// pointer at 34h, 20 entries at 18h by default; 0FFh marks a closed handle.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/kernel/devices.h"
#include "machine/kernel/hostdir.h"
#include "machine/memory/memory.h"

namespace machine {

// How a host file or directory looked: a change to it moves one of these.
struct HostStamp {
  off_t size = 0;
  nlink_t links = 0;
  timespec mtime{}, ctime{};
  static HostStamp of(const struct stat& st);
  bool operator==(const HostStamp& o) const;
  // Old enough that a later change moves a time stamp, on any host clock grain.
  bool settled() const;
};

// Kept with a read-only host file that DOS opens again and again (a batch
// file): descriptors of the directories from the drive's root down to it, so
// that a reopen checks them with fstat instead of a stat through the path,
// and a block of the file, so that a short read costs an fstat of the file
// instead of a host read.
struct ReopenCache {
  std::vector<int> dir_fds;   // the drive's root first
  std::vector<HostStamp> dirs;  // as they were when last found unchanged
  bool dirs_settled = false;
  HostStamp file;  // the file when data was read
  bool data_ok = false;
  int64_t unsettled_until = 0;  // host clock (ns): read without the block until then
  bool data_to_end = false;  // data runs to the end of the file
  uint32_t data_pos = 0;
  std::vector<uint8_t> data;
};

// One open file or device; shared by every handle duplicated from it.
struct OpenFile {
  int refs = 0;  // 0: the slot is free
  Device dev = Device::None;
  int fd = -1;
  uint32_t pos = 0;
  uint8_t access = 0;  // 0 read, 1 write, 2 read and write
  uint8_t drive = 0;   // 0 = A
  bool written = false;    // stamp with the DOS clock at close
  bool stamp_set = false;  // 5701h set the stamp: keep it
  uint16_t stamp_time = 0, stamp_date = 0;
  bool no_inherit = false;
  bool raw = false;  // a device in binary mode (4401h)
  bool mapped = false;     // a host file outside the drives (map_file): writes append
  bool mid_line = false;   // mapped: the last write ended inside a line
  bool at_end = false;     // the position was moved to the end: writes append
  bool fd_append = false;  // O_APPEND is set on fd
  bool parked = false;     // closed by DOS, kept open on the host (refs 0)
  std::string dos_path;  // canonical name, for reopening a parked host file
  std::string host_path;
  std::string host_dir;
  std::shared_ptr<const Listing> listing;  // of host_dir when it was opened
  uint64_t listing_version = 0;            // its version then
  std::unique_ptr<ReopenCache> reopen;  // from the first reopen on
};

constexpr int kSftSize = 255;  // 0FFh is the closed marker
constexpr uint16_t kJftOff = 0x18, kJftCountOff = 0x32, kJftPtrOff = 0x34;
constexpr int kDefaultHandles = 20;

// A process's handle table in machine memory.
class HandleTable {
 public:
  HandleTable(Memory& mem, uint16_t psp);
  int size() const { return count_; }
  // SFT index behind a handle, or -1 when it is closed or out of range.
  int get(int h) const;
  void set(int h, uint8_t sft);
  // First closed handle, or -1.
  int free_slot() const;

 private:
  Memory& mem_;
  uint16_t seg_ = 0, off_ = 0;
  int count_ = 0;
};

// Writes a fresh table of closed handles into a PSP.
void init_handle_table(Memory& mem, uint16_t psp);

}  // namespace machine
