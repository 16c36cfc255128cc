// Drives: finding a DOS path on the host inside its mount, directories,
// free space and serial numbers, and the critical errors of a drive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr uint16_t kNotReady = 0xFFFF;  // internal: the drive's host directory is gone
// Ends locate's loop when the critical-error handler answers Retry again and again.
constexpr int kMaxRetries = 16;
constexpr size_t kMaxCwd = 66;  // "C:\" and 63 characters, as DOS keeps it
constexpr size_t kMaxCanonical = 127;  // longest canonical name, as DOS limits it

}  // namespace

namespace {

// The character after the root must be a slash, or "/srv/cd" would count as being under "/srv/c".
// "/" already ends in its slash and would fail that test, so it is handled first.
bool under_root(const std::string& root, const std::string& s) {
  if (root == "/") return true;
  return s == root ||
         (s.size() > root.size() && s.compare(0, root.size(), root) == 0 && s[root.size()] == '/');
}

}  // namespace

// Compares the place a path really leads to, with links resolved, so d.root must be a resolved
// path too. A link whose target is missing counts as outside.
bool FileSystem::inside(const Drive& d, const std::string& host_path) const {
  char real[PATH_MAX];
  return realpath(host_path.c_str(), real) && under_root(d.root, real);
}

// Gives a file one name however it was reached: the host path is resolved, the drive with the
// deepest root above it is chosen, and each host component is turned back into its DOS name. Where
// a step fails, the name stays as it was given.
std::string FileSystem::identity_name(const DosPath& p) {
  Drive* drv = drive(p.drive);
  struct stat st;
  HostLoc loc;
  // The root is checked before locate runs, because locate would raise a critical error for a root
  // that is gone.
  if (!drv || stat(drv->root.c_str(), &st) != 0 || locate(p, &loc) != 0 || loc.blocked)
    return p.text();
  // A wildcard or a file not yet there cannot be resolved itself; its directory is, and the last
  // part is put back at the end.
  bool whole = loc.exists && !p.wild;
  char real[PATH_MAX];
  if (!realpath((whole ? loc.path : loc.dir).c_str(), real)) return p.text();
  const std::string path = real;
  DosPath out;
  const Drive* best = nullptr;
  for (uint8_t d = 0; d < 26; ++d) {
    if (!drives_[d] || !under_root(drives_[d]->root, path)) continue;
    // The longest root wins; of two equal roots the lower drive letter stays.
    if (!best || drives_[d]->root.size() > best->root.size()) {
      best = &*drives_[d];
      out.drive = d;
    }
  }
  if (!best) return p.text();
  std::string dir = best->root == "/" ? "" : best->root;
  // With root "/srv/c" and path "/srv/c/dos", at starts at 7, on "dos". For the root itself it
  // starts past the end and no part is added.
  for (size_t at = dir.size() + 1; at < path.size();) {
    size_t slash = std::min(path.find('/', at), path.size());
    std::string host = path.substr(at, slash - at);
    auto l = listings_.get(dir.empty() ? "/" : dir);
    const HostEntry* e = l ? l->find_host(host) : nullptr;
    if (!e) return p.text();
    out.parts.push_back(e->dos);
    dir += "/" + host;
    at = slash + 1;
  }
  if (!whole && !p.parts.empty()) out.parts.push_back(p.parts.back());
  std::string text = out.text();
  return text.size() > kMaxCanonical ? p.text() : text;
}

uint16_t FileSystem::disk_error(uint8_t drive, uint8_t code) {
  // Retry and Fail allowed, in the directory area, while reading it.
  uint8_t ah = 0x18 | 0x04;
  CritAction a = k_.critical_error(ah, drive, code, FarPtr{});
  // 0 means try again, not success: the caller has to repeat its access.
  return a == CritAction::Retry ? 0 : kErrFailOnInt24;
}

// A read-only mount refuses writes as a read-only medium does: access
// denied, with no critical error that a script would have to answer.
uint16_t FileSystem::check_writable(uint8_t d) {
  Drive* drv = drive(d);
  if (!drv) return kErrInvalidDrive;
  return drv->opts.read_only ? kErrAccessDenied : 0;
}

// Walks the path from the drive's root, one listing per directory. A missing last part is no
// error: 0 comes back with exists false and the path a new file would get. A missing directory on
// the way is error 3.
uint16_t FileSystem::locate(const DosPath& p, HostLoc* out) {
  Drive* drv = drive(p.drive);
  if (!drv) return kErrInvalidDrive;
  // Mapped names are looked up by their full text before any walk, so they need no entry in a host
  // directory.
  if (!mapped_.empty() && !p.parts.empty())
    if (auto m = mapped_.find(p.text()); m != mapped_.end()) {
      *out = HostLoc{};
      out->path = m->second;
      out->dir = m->second.substr(0, m->second.rfind('/'));
      out->exists = stat(out->path.c_str(), &out->st) == 0;
      out->mapped = true;
      return 0;
    }
  for (int tries = 0; tries < kMaxRetries; ++tries) {
    *out = HostLoc{};
    out->dir = drv->root;
    // If the root is gone, control falls past the loop below, which has no parts to visit, to the
    // critical error.
    if (p.parts.empty()) {
      out->path = drv->root;
      if (stat(drv->root.c_str(), &out->st) == 0 && S_ISDIR(out->st.st_mode)) {
        out->exists = true;
        return 0;
      }
    }
    struct stat dir_st;
    for (size_t i = 0; i < p.parts.size(); ++i) {
      bool last = i + 1 == p.parts.size();
      // dir_st holds nothing until a first directory has been passed, so the root is asked for
      // without it.
      auto l = listings_.get(out->dir, i ? &dir_st : nullptr);
      if (!l) {
        if (i == 0) break;  // the drive itself is gone
        return kErrPathNotFound;
      }
      out->walked.push_back({l->dev, l->ino});
      const HostEntry* e = l->find(p.parts[i]);
      // With no entry, the path takes the host spelling of the DOS name, which is what a create
      // then uses.
      std::string path = out->dir + "/" + (e ? e->host : dosname::dos_to_host(p.parts[i]));
      // Only links can lead out of the root, so only they pay for resolving the path.
      bool blocked = e && e->is_link && !inside(*drv, path);
      struct stat st;
      bool found = e && !blocked && stat(path.c_str(), &st) == 0;
      // A link back to a directory already walked through would nest without end; it is treated
      // like one that leaves the drive.
      if (found && on_path(out->walked, st)) found = false, blocked = true;
      if (!last) {
        if (!found || !S_ISDIR(st.st_mode)) return kErrPathNotFound;
        out->dir = std::move(path);
        dir_st = st;
        continue;
      }
      out->listing = std::move(l);
      out->path = std::move(path);
      out->blocked = blocked;
      out->exists = found;
      if (found) out->st = st;
      out->mapped = found && is_mapped_file(st);
      return 0;
    }
    uint16_t e = disk_error(p.drive, 2);
    if (e) return e;
  }
  return kErrFailOnInt24;
}

void FileSystem::get_cwd(Regs& r) {
  uint8_t d = r.dl() ? uint8_t(r.dl() - 1) : cur_drive_;
  Drive* drv = drive(d);
  if (!drv) return r.fail(kErrInvalidDrive);
  std::string s;
  // Neither drive nor leading backslash is given, and the root is an empty string. change_dir
  // admits 63 characters at most after "C:\", which with the NUL makes 64 bytes.
  for (const auto& c : drv->cwd) s += (s.empty() ? "" : "\\") + c;
  k_.mem().write_asciiz(r.ds, r.si, s);
  r.ax = 0x0100;
  r.ok();
}

void FileSystem::change_dir(Regs& r) {
  std::string name;
  DosPath p;
  HostLoc loc;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err) err = parse_path(name, false, &p);
  if (!err && (p.device != Device::None || p.text().size() > kMaxCwd)) err = kErrPathNotFound;
  if (!err) err = locate(p, &loc);
  if (!err && !(loc.exists && S_ISDIR(loc.st.st_mode))) err = kErrPathNotFound;
  if (err) return r.fail(err);
  // locate has succeeded, so the drive exists. Only its own directory changes, not the current
  // drive.
  drive(p.drive)->cwd = p.parts;
  r.ok();
}

void FileSystem::make_dir(Regs& r) {
  std::string name;
  DosPath p;
  HostLoc loc;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err) err = parse_path(name, false, &p);
  if (!err && (p.device != Device::None || p.parts.empty())) err = kErrAccessDenied;
  if (!err) err = locate(p, &loc);
  // A blocked link looks absent through exists, but its name is taken on the host.
  if (!err && (loc.exists || loc.blocked)) err = kErrAccessDenied;
  if (!err) err = check_writable(p.drive);
  if (!err && mkdir(loc.path.c_str(), 0777) != 0)
    err = errno == ENOENT ? kErrPathNotFound : kErrAccessDenied;
  if (err) {
    // The failure may mean that the host directory changed since it was listed, so the cached
    // listing is dropped.
    listings_.invalidate(loc.dir);
    return r.fail(err);
  }
  // A directory made through DOS carries the DOS clock's time, as a written file does.
  timespec times[2] = {{0, UTIME_OMIT}, {dos_clock_stamp(), 0}};
  // The access time is left alone; only the modification time is set.
  utimensat(AT_FDCWD, loc.path.c_str(), times, 0);
  listings_.added(loc.dir, p.parts.back());
  r.ok();
}

void FileSystem::remove_dir(Regs& r) {
  std::string name;
  DosPath p;
  HostLoc loc;
  uint16_t err = read_name(r.ds, r.dx, &name);
  if (!err) err = parse_path(name, false, &p);
  if (!err && p.device != Device::None) err = kErrPathNotFound;
  if (!err) err = locate(p, &loc);
  if (!err && !(loc.exists && S_ISDIR(loc.st.st_mode))) err = kErrPathNotFound;
  if (!err) {
    // The current directory and the directories above it stay.
    const auto& cwd = drive(p.drive)->cwd;
    // The size test keeps std::equal from reading past the current directory. The root has no
    // parts and so begins every path: it is refused here, and back() below never meets an empty
    // list.
    if (p.parts.size() <= cwd.size() && std::equal(p.parts.begin(), p.parts.end(), cwd.begin()))
      err = kErrCurrentDir;
  }
  if (!err) err = check_writable(p.drive);
  if (!err && rmdir(loc.path.c_str()) != 0) err = kErrAccessDenied;
  if (err) {
    listings_.invalidate(loc.dir);
    return r.fail(err);
  }
  listings_.removed(loc.dir, p.parts.back());
  r.ok();
}

namespace {

// The hash depends on the root path alone, so a drive without a set serial shows the same one in
// each run.
uint32_t fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

void FileSystem::serial_number(Regs& r) {
  uint8_t d = r.bl() ? uint8_t(r.bl() - 1) : cur_drive_;
  Drive* drv = drive(d);
  if (!drv) return r.fail(kErrInvalidDrive);
  if (r.al() == 1) {
    // The new serial goes into the mount's options in memory; nothing is written to the host.
    drv->opts.serial = uint32_t(k_.mem().rw(r.ds, uint16_t(r.dx + 2))) |
                       uint32_t(k_.mem().rw(r.ds, uint16_t(r.dx + 4))) << 16;
    return r.ok();
  }
  if (r.al() != 0) return r.fail(kErrInvalidFunction);
  uint32_t serial = drv->opts.serial ? *drv->opts.serial : fnv1a(drv->root);
  std::string label = drv->opts.label.empty() ? "NO NAME" : drv->opts.label;
  // Cuts or pads to exactly the 11 bytes that are written below.
  label.resize(11, ' ');
  for (auto& c : label) c = char(dosname::upcase(uint8_t(c)));
  Memory& mem = k_.mem();
  mem.ww(r.ds, r.dx, 0);
  // Low word first: 1234ABCDh puts ABCDh at offset 2 and 1234h at offset 4.
  mem.ww(r.ds, uint16_t(r.dx + 2), uint16_t(serial));
  mem.ww(r.ds, uint16_t(r.dx + 4), uint16_t(serial >> 16));
  mem.write(r.ds, uint16_t(r.dx + 6), label.data(), 11);
  mem.write(r.ds, uint16_t(r.dx + 17), "FAT16   ", 8);
  r.ok();
}

}  // namespace machine
