// Drives mapped onto host directories, files and handles, devices and find.
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/cpu/regs.h"
#include "machine/kernel/devices.h"
#include "machine/kernel/dosname.h"
#include "machine/kernel/handles.h"
#include "machine/kernel/hostdir.h"
#include "machine/machine.h"

namespace machine {

class Kernel;

struct MountOptions {
  std::string host_dir;
  bool read_only = false;
  std::string label;                     // volume label, empty for none
  std::optional<uint32_t> serial;        // volume serial number
  std::optional<uint64_t> free_bytes;    // free space reported instead of the host's
};

class FileSystem {
 public:
  explicit FileSystem(Kernel& k);
  ~FileSystem();

  // Mounts host directory opts.host_dir as drive `letter` (A-Z). False and a
  // message in *error when the directory cannot be used. The first drive
  // mounted becomes the current drive.
  bool mount(char letter, const MountOptions& opts, std::string* error);

  // Maps one DOS file name (canonical, "C:\\TESSERA.LOG") onto a host file
  // outside the drives, created when missing: opening the name opens that
  // file, searches of its directory do not list it, and delete and rename
  // refuse it. False (errno set) when the file cannot be made; the name is
  // mapped all the same, so that opening it fails.
  bool map_file(const std::string& dos_path, const std::string& host_path);

  // The open file or device behind handle h of the current process, or null.
  OpenFile* handle_file(uint16_t h);
  // Reads and writes through a handle from and to host memory, as 3Fh and
  // 40h do; 0 or a DOS error code. *done: bytes moved.
  uint16_t read_handle(uint16_t h, uint8_t* dst, uint16_t n, uint16_t* done);
  uint16_t write_handle(uint16_t h, const uint8_t* src, uint16_t n, uint16_t* done);
  // Input waiting on an open file or device (IOCTL 06h).
  bool input_ready(const OpenFile& f);

  // Handle tables of processes: the five standard handles of the first
  // process, inheritance by a child, and closing at process end.
  void setup_std_handles(uint16_t psp);
  void inherit_handles(uint16_t parent_psp, uint16_t child_psp);
  void close_process_handles(uint16_t psp);

  // The current drive (0 = A) and the disk transfer address.
  uint8_t current_drive() const { return cur_drive_; }
  void set_current_drive(uint8_t d);
  FarPtr dta() const;
  void set_dta(FarPtr p) { dta_ = p; }

 private:
  friend struct Int21;
  struct Drive {
    std::string root;  // real path of the host directory
    MountOptions opts;
    std::vector<std::string> cwd;  // components below the root
  };

  // A DOS name taken apart: drive and canonical components below the root.
  struct DosPath {
    uint8_t drive = 0;
    std::vector<std::string> parts;
    Device device = Device::None;
    bool wild = false;  // the last component holds ? or *
    std::string text() const;  // "C:\DIR\NAME"
  };

  // A host file or directory by device and inode.
  struct HostId {
    dev_t dev;
    ino_t ino;
    bool operator==(const HostId&) const = default;
  };
  // A directory that is already on the path to it (reached again through a
  // link, or a mount of itself below itself) is not entered: DOS sees no
  // such entry, so that every walk of a tree comes to an end.
  static bool on_path(const std::vector<HostId>& walked, const struct stat& st) {
    return S_ISDIR(st.st_mode) &&
           std::find(walked.begin(), walked.end(), HostId{st.st_dev, st.st_ino}) != walked.end();
  }

  // Where a DOS path lands on the host.
  struct HostLoc {
    std::string dir;   // host directory holding the entry
    std::string path;  // host path of the entry (named as DOS spells it when missing)
    bool exists = false;
    bool blocked = false;  // a symbolic link that leads out of the mount, or a loop
    bool mapped = false;   // a mapped file (map_file), by its name or any other
    struct stat st {};
    std::shared_ptr<const Listing> listing;  // of dir
    std::vector<HostId> walked;  // the directories from the root to dir
  };

  // A find first/next in progress; the DTA names it by id and cookie.
  struct Search {
    uint16_t cookie = 0;
    uint8_t drive = 0;
    std::string dir;
    std::shared_ptr<const Listing> listing;
    dosname::Fcb tmpl{};
    uint8_t attr = 0;
    bool dots = false;  // . and .. come first (a subdirectory)
    uint64_t stamp = 0;  // for evicting the least recently used
    std::string hidden;  // a mapped name left out of this directory
    std::vector<HostId> walked;  // the directories from the root to dir, dir included
  };

  // filesystem.cpp: the current disk and the disk transfer address.
  void select_disk(Regs& r);
  void current_disk(Regs& r);
  void set_transfer_address(Regs& r);
  void get_transfer_address(Regs& r);

  // names.cpp: DOS names and canonical names.
  uint16_t read_name(uint16_t seg, uint16_t off, std::string* out);
  uint16_t parse_path(const std::string& name, bool wild_ok, DosPath* out);
  uint16_t parse_path_afresh(const std::string& name, bool wild_ok, DosPath* out);
  struct ParseMemo {
    bool used = false;
    std::string name;
    bool wild_ok = false;
    uint8_t cur_drive = 0;
    std::vector<std::string> cwd;  // of the drive named
    DosPath path;
    std::string text;  // path.text()
  };
  // parse_path's answer where it is kept: good until the next parse.
  uint16_t parse_memo(const std::string& name, bool wild_ok, const ParseMemo** out);
  void truename(Regs& r);

  // fcb.cpp and fcb_parse.cpp: the FCB services.
  void parse_fcb(Regs& r);
  void fcb_open(Regs& r);
  void fcb_create(Regs& r);
  void fcb_close(Regs& r);
  void fcb_search(Regs& r, bool first);       // 11h, 12h
  void fcb_delete(Regs& r);
  void fcb_rename(Regs& r);
  void fcb_sequential(Regs& r, bool write);   // 14h read, 15h write
  void fcb_random(Regs& r, bool write);       // 21h read, 22h write
  void fcb_block(Regs& r, bool write);        // 27h read, 28h write
  void fcb_size(Regs& r);
  void fcb_set_random(Regs& r);
  uint8_t fcb_drive(uint8_t byte) const;
  uint16_t fcb_locate(uint8_t drive_byte, const dosname::Fcb& name, bool wild_ok, DosPath* p,
                      HostLoc* loc);
  void fcb_opened(Regs& r, bool create);
  uint8_t fcb_transfer(Regs& r, uint32_t record, uint16_t* count, bool write);
  bool fcb_find(Regs& r, bool first, std::string* found, uint8_t* drive);

  // diskinfo.cpp: cluster geometry, free space, drive parameter blocks.
  struct Geometry {
    uint16_t spc = 64, bps = 512, free = 0, total = 0;
  };
  static Geometry geometry_for(uint64_t free, uint64_t total);
  bool geometry(uint8_t d, Geometry* g);
  void free_space(Regs& r);
  // 1Bh and 1Fh for the current drive; 1Ch and 32h for the drive in DL.
  void allocation_info(Regs& r, bool drive_in_dl);   // 1Bh, 1Ch
  void drive_parameters(Regs& r, bool drive_in_dl);  // 1Fh, 32h
  bool dpb_area();
  FarPtr write_dpb(uint8_t d, const Geometry& g);

  // handle_calls.cpp
  void lock_region(Regs& r);
  void commit(Regs& r);
  void set_handle_count(Regs& r);

  // drives.cpp: drives, directories, serial numbers.
  Drive* drive(uint8_t d) { return d < 26 && drives_[d] ? &*drives_[d] : nullptr; }
  uint16_t locate(const DosPath& p, HostLoc* out);
  bool inside(const Drive& d, const std::string& host_path) const;
  // The canonical name of the host file itself: links inside the drives
  // resolved, and a host directory seen through several drives named through
  // the one with the longest root (the first letter among equals), so that
  // every name of one file gives one canonical name.
  std::string identity_name(const DosPath& p);
  uint16_t disk_error(uint8_t drive, uint8_t code);
  uint16_t check_writable(uint8_t drive);
  void get_cwd(Regs& r);
  void change_dir(Regs& r);
  void make_dir(Regs& r);
  void remove_dir(Regs& r);
  void serial_number(Regs& r);

  // fileio.cpp: handles and files.
  int alloc_handle(OpenFile&& f);
  int free_sft_slot();
  void release(uint8_t sft_index);
  enum class OnExists { Fail, Open, Truncate };
  // Opens or creates a file or device; *action: 1 opened, 2 created, 3 truncated.
  uint16_t open_file(const std::string& name, uint8_t mode, OnExists on_exists, bool create,
                     uint16_t attr, uint16_t* handle, uint16_t* action);
  void create(Regs& r, bool fail_exists);
  void create_temp(Regs& r);
  void open(Regs& r);
  void ext_open(Regs& r);
  void host_copy(Regs& r);  // host_copy.cpp: FE01h, Tessera's own
  void same_file(Regs& r);  // same_file.cpp: FE02h, Tessera's own
  // The host file a DOS name leads to (*found false: none, or a device);
  // 0 or the DOS error of a name that cannot be parsed.
  uint16_t host_file(uint16_t seg, uint16_t off, struct stat* st, bool* found);
  void close(Regs& r);
  void read(Regs& r);
  void write(Regs& r);
  void seek(Regs& r);
  void remove(Regs& r);
  void rename(Regs& r);
  void attributes(Regs& r);
  void file_time(Regs& r);
  void dup(Regs& r);
  void force_dup(Regs& r);
  uint16_t open_mapped(const std::string& host_path, uint8_t access, OnExists on_exists,
                       bool create, OpenFile&& f, uint16_t* handle, uint16_t* action);
  // The mapped file itself, under its own name or another (a hard link, a
  // link, the file inside a drive).
  bool is_mapped_file(const struct stat& st) const;
  uint16_t device_write(Device dev, const uint8_t* buf, uint16_t n, uint16_t* done);
  void stamp_and_close(OpenFile& f);
  // The DOS clock's time now as a host time stamp, to the DOS 2-second grain.
  time_t dos_clock_stamp() const;
  // reopen.cpp: host files kept open behind closed handles.
  void park(uint8_t sft_index);
  void unpark(uint8_t sft_index);
  // The SFT slot of the parked file dos_path, taken again; -1 when none is
  // parked or the name no longer leads to it.
  int reopen_parked(const std::string& dos_path, bool no_inherit);
  bool still_named(OpenFile& p);
  bool listed_as_opened(const OpenFile& p, const struct stat& dir) const;
  void watch_dirs(OpenFile& p);
  void close_parked();
  ssize_t read_cached(OpenFile& f, uint8_t* dst, uint32_t n);

  // find.cpp
  void find_first(Regs& r);
  void find_next(Regs& r);
  bool next_match(Search& s, uint32_t* index);
  bool take_match(const Search& s, const HostEntry* e, uint32_t dot);

  // ioctl.cpp: 44h, a function a sub-function.
  void device_info(Regs& r);      // 00h
  void set_device_info(Regs& r);  // 01h
  void input_status(Regs& r);     // 06h
  void output_status(Regs& r);    // 07h
  void removable(Regs& r);        // 08h
  void remote_drive(Regs& r);     // 09h
  void remote_handle(Regs& r);    // 0Ah
  void logical_drive(Regs& r);    // 0Eh, 0Fh
  void other_ioctl(Regs& r);
  OpenFile* ioctl_handle(Regs& r);
  bool ioctl_drive(Regs& r);

  Kernel& k_;
  std::array<std::optional<Drive>, 26> drives_;
  uint8_t cur_drive_ = 2;
  bool drive_chosen_ = false;
  bool judging_again_ = false;  // open_file retries a create that the host beat
  std::vector<OpenFile> sft_;
  // Host files kept open behind closed DOS handles (read-only opens), so that
  // reopening one costs a check of its directory instead of a host open. They
  // stay in their SFT slots (refs 0, parked), oldest first here.
  std::vector<uint8_t> parked_;
  ListingCache listings_;
  AttrCache attrs_;
  std::optional<FarPtr> dta_;
  std::map<uint16_t, Search> searches_;
  ParseMemo parse_memo_[4];
  unsigned next_memo_ = 0;
  uint16_t next_search_ = 1;
  uint64_t search_clock_ = 0;
  uint32_t temp_counter_ = 0;  // varies the names of temporary files
  std::map<std::string, std::string> mapped_;  // DOS name -> host file
  std::vector<HostId> mapped_ids_;               // the host files, by device and inode
  // Kernel memory taken on first use: a DTA and two names for FCB searches,
  // and the drive parameter blocks.
  static constexpr uint16_t kFcbScratch = 0x100;
  FarPtr fcb_scratch_;
  FarPtr dpbs_;
};

}  // namespace machine
