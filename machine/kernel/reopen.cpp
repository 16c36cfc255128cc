// Host files kept open behind closed DOS handles (read-only opens), so that
// a file that DOS opens again and again, as the shell does with a batch file
// for every line, costs a check of what may have changed instead of a host
// open, a walk of its path and a host read.
//
// A reopen is good while the directories from the drive's root down to the
// file are unchanged (fstat of descriptors held on them: no entry added,
// removed or renamed, none of them moved) and the name still had this file
// when its directory was last listed. A short read is served from a block of
// the file while fstat shows the file as it was when the block was read.
// Time stamps only count once they have settled: a change within the host
// clock's grain of the last one may leave them as they were.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr size_t kMaxParked = 8;
constexpr uint32_t kBlock = 4096;  // what a short read brings in
constexpr int64_t kSettleNs = 50'000'000;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t now_ns() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// fstat straight through the system call where the kernel's struct stat is
// the C library's: glibc's fstat goes through fstatat with an empty path,
// which costs a quarter more, and these checks run for every batch line.
int quick_fstat(int fd, struct stat* st) {
#if defined(__x86_64__) && defined(SYS_fstat)
  return int(syscall(SYS_fstat, fd, st));
#else
  return fstat(fd, st);
#endif
}

bool settled(const timespec& t) {
  return now_ns() - (int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec) > kSettleNs;
}

}  // namespace

HostStamp HostStamp::of(const struct stat& st) {
  return {st.st_size, st.st_nlink, st.st_mtim, st.st_ctim};
}

bool HostStamp::operator==(const HostStamp& o) const {
  return size == o.size && links == o.links && same_time(mtime, o.mtime) &&
         same_time(ctime, o.ctime);
}

bool HostStamp::settled() const { return machine::settled(mtime) && machine::settled(ctime); }

void FileSystem::park(uint8_t s) {
  if (parked_.size() >= kMaxParked) unpark(parked_.front());
  sft_[s].parked = true;
  parked_.push_back(s);
}

// Closes a parked file on the host and frees its slot.
void FileSystem::unpark(uint8_t s) {
  stamp_and_close(sft_[s]);
  sft_[s] = OpenFile{};
  parked_.erase(std::find(parked_.begin(), parked_.end(), s));
}

int FileSystem::reopen_parked(const std::string& dos_path, bool no_inherit) {
  for (uint8_t s : parked_) {
    OpenFile& p = sft_[s];
    if (p.dos_path != dos_path) continue;
    if (!still_named(p)) {
      unpark(s);
      return -1;
    }
    parked_.erase(std::find(parked_.begin(), parked_.end(), s));
    p.parked = false;
    p.refs = 1;
    p.pos = 0;
    p.no_inherit = no_inherit;
    return s;
  }
  return -1;
}

bool FileSystem::still_named(OpenFile& p) {
  if (!p.reopen) p.reopen = std::make_unique<ReopenCache>();
  ReopenCache& c = *p.reopen;
  if (c.dirs_settled && p.listing->version == p.listing_version) {
    bool same = true;
    for (size_t i = 0; same && i < c.dir_fds.size(); ++i) {
      struct stat st;
      same = quick_fstat(c.dir_fds[i], &st) == 0 && HostStamp::of(st) == c.dirs[i];
    }
    if (same) return true;
  }
  // Through the path, as the file was found; then watched from here on.
  struct stat st;
  if (stat(p.host_dir.c_str(), &st) != 0 || !listed_as_opened(p, st)) return false;
  // A directory that keeps changing is not worth the descriptors.
  if (HostStamp::of(st).settled()) watch_dirs(p);
  return true;
}

// The directory shows what was listed when the file was opened, and DOS has
// changed nothing in the listing since.
bool FileSystem::listed_as_opened(const OpenFile& p, const struct stat& dir) const {
  return p.listing->current(dir) && p.listing->version == p.listing_version;
}

// Opens (again) the directories from the drive's root down to the file's and
// takes their stamps, to be trusted when they have all settled and the last
// one is still the directory that was listed.
void FileSystem::watch_dirs(OpenFile& p) {
  ReopenCache& c = *p.reopen;
  for (int fd : c.dir_fds) ::close(fd);
  c.dir_fds.clear();
  c.dirs.clear();
  c.dirs_settled = false;
  const Drive* drv = drive(p.drive);
  if (!drv) return;
  std::vector<std::string> paths{drv->root};
  for (size_t at = drv->root.size() + 1; at <= p.host_dir.size();) {
    size_t slash = std::min(p.host_dir.find('/', at), p.host_dir.size());
    paths.push_back(p.host_dir.substr(0, slash));
    at = slash + 1;
  }
  bool settled = true;
  struct stat st;
  for (const std::string& path : paths) {
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    c.dir_fds.push_back(fd);
    if (fstat(fd, &st) != 0) return;
    c.dirs.push_back(HostStamp::of(st));
    settled = settled && c.dirs.back().settled();
  }
  c.dirs_settled = settled && listed_as_opened(p, st);
}

void FileSystem::close_parked() {
  while (!parked_.empty()) unpark(parked_.front());
}

// A read of a reopened file from the block held for it; a read that the
// block does not cover brings in a new one. -1: not for the block (a file
// opened once, a long read) or the host read failed.
ssize_t FileSystem::read_cached(OpenFile& f, uint8_t* dst, uint32_t n) {
  if (!f.reopen || n > kBlock) return -1;
  ReopenCache& c = *f.reopen;
  // A file that keeps changing is read as it is, with no stamp taken.
  if (!c.data_ok && c.unsettled_until > 0 && now_ns() < c.unsettled_until) return -1;
  struct stat st;
  if (quick_fstat(f.fd, &st) != 0) return -1;
  HostStamp now = HostStamp::of(st);
  uint32_t end = c.data_pos + uint32_t(c.data.size());
  bool covered = c.data_ok && now == c.file && f.pos >= c.data_pos && f.pos <= end &&
                 (f.pos + n <= end || c.data_to_end);
  if (!covered) {
    c.data.resize(kBlock);
    ssize_t got = pread(f.fd, c.data.data(), kBlock, f.pos);
    c.data_ok = got >= 0 && now.settled();
    c.unsettled_until = c.data_ok ? 0 : now_ns() + kSettleNs;
    if (got < 0) {
      c.data.clear();
      return -1;
    }
    c.data.resize(size_t(got));
    c.file = now;
    c.data_pos = f.pos;
    c.data_to_end = uint32_t(got) < kBlock;
    end = c.data_pos + uint32_t(got);
  }
  uint32_t k = std::min(n, end - f.pos);
  if (k) std::memcpy(dst, c.data.data() + (f.pos - c.data_pos), k);
  return k;
}

}  // namespace machine
