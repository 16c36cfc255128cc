#include "machine/kernel/hostdir.h"

#include <dirent.h>
#include <sys/xattr.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "machine/kernel/aliases.h"
#include "machine/kernel/dosname.h"

namespace machine {

namespace {

constexpr size_t kMaxCachedDirs = 256;
constexpr size_t kMaxKnownAttrs = 1 << 18;
constexpr const char* kAttrName = "user.DOSATTRIB";

timespec now_real() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// A change within this window of the listing could leave the mtime as it was
// on file systems with coarse time stamps.
bool settled(const timespec& mtime) {
  timespec now = now_real();
  int64_t ms = (int64_t(now.tv_sec) - mtime.tv_sec) * 1000 + (now.tv_nsec - mtime.tv_nsec) / 1000000;
  return ms > 50;
}

bool is_link(DIR* d, const dirent* e) {
  if (e->d_type != DT_UNKNOWN) return e->d_type == DT_LNK;
  struct stat st;  // some file systems give no entry types
  return fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode);
}

// The host name breaks ties, so that the choice among twins does not depend on the order readdir
// gives: README sorts before readme and keeps the DOS name.
bool by_dos(const HostEntry& a, const HostEntry& b) {
  return a.dos != b.dos ? a.dos < b.dos : a.host < b.host;
}

// Case twins behind the first of their DOS name join the names needing an alias.
void keep_first_twins(std::vector<HostEntry>& v, std::vector<HostEntry>* unnamed) {
  std::sort(v.begin(), v.end(), by_dos);
  size_t kept = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (kept && v[kept - 1].dos == v[i].dos) {
      v[kept - 1].shadows = true;
      unnamed->push_back(std::move(v[i]));
      continue;
    }
    if (kept != i) v[kept] = std::move(v[i]);
    ++kept;
  }
  v.resize(kept);
}

// Names that need an alias keep the one `prev` (an earlier listing of the
// same directory) gave them while it is free; the others get new ones.
void give_aliases(std::vector<HostEntry>& v, std::vector<HostEntry>& unnamed, const Listing* prev) {
  std::sort(unnamed.begin(), unnamed.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.host < b.host; });
  std::unordered_set<std::string> taken;
  taken.reserve(v.size() + unnamed.size());
  for (const auto& e : v) taken.insert(e.dos);
  std::vector<bool> kept(unnamed.size());
  // Old aliases are claimed for the whole list before a new one is made, so that a new name does
  // not take one a later entry still holds. The insert fails when a DOS name in the listing has
  // the alias now.
  if (prev)
    for (size_t i = 0; i < unnamed.size(); ++i) {
      const HostEntry* old = prev->find_host(unnamed[i].host);
      if (old && old->alias && taken.insert(old->dos).second) {
        unnamed[i].dos = old->dos;
        kept[i] = true;
      }
    }
  dosname::AliasMaker maker(&taken);
  for (size_t i = 0; i < unnamed.size(); ++i) {
    HostEntry& e = unnamed[i];
    if (!kept[i]) e.dos = maker.make(e.host);
    e.alias = true;
    v.push_back(std::move(e));
  }
  std::sort(v.begin(), v.end(), by_dos);
}

// Null when the directory cannot be opened. st must be taken before the call, so that a change
// made during the reading can show as a newer stamp at the next check.
std::shared_ptr<Listing> read_listing(const std::string& dir, const struct stat& st,
                                      const Listing* prev) {
  DIR* d = opendir(dir.c_str());
  if (!d) return nullptr;
  auto l = std::make_shared<Listing>();
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = st.st_mtim;
  l->trusted = settled(st.st_mtim);
  std::vector<HostEntry> unnamed;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    HostEntry h{"", e->d_name, is_link(d, e)};
    if (auto dos = dosname::host_to_dos(e->d_name)) {
      h.dos = std::move(*dos);
      l->entries.push_back(std::move(h));
    } else {
      unnamed.push_back(std::move(h));
    }
  }
  closedir(d);
  keep_first_twins(l->entries, &unnamed);
  // Another inode under the same path is another directory: its names do not inherit the old
  // aliases.
  if (prev && (prev->dev != st.st_dev || prev->ino != st.st_ino)) prev = nullptr;
  if (!unnamed.empty()) give_aliases(l->entries, unnamed, prev);
  return l;
}

// Reads dir again after `prev`. A listing read while the directory was
// changing is not trusted, unless the directory still has the stamp that
// `prev` vouched for: trusted, or last changed by DOS itself. Then it is as
// sure as a listing DOS keeps up to date, and DOS's next changes need not
// read it again.
std::shared_ptr<Listing> reread(const std::string& dir, const struct stat& st, const Listing* prev) {
  auto l = read_listing(dir, st, prev);
  if (l && prev && (prev->trusted || prev->edited) && prev->stamped(st)) l->trusted = true;
  return l;
}

// The header of `l` without its entries.
std::shared_ptr<Listing> same_state(const Listing& l) {
  auto out = std::make_shared<Listing>();
  out->dev = l.dev;
  out->ino = l.ino;
  out->mtime = l.mtime;
  out->trusted = l.trusted;
  out->edited = l.edited;
  return out;
}

}  // namespace

size_t Listing::position(const std::string& dos) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), dos,
                             [](const HostEntry& e, const std::string& n) { return e.dos < n; });
  return size_t(it - entries.begin());
}

const HostEntry* Listing::find(const std::string& dos) const {
  size_t i = position(dos);
  if (i < entries.size() && entries[i].dos == dos && !entries[i].gone) return &entries[i];
  // A name deleted and made again has a gone entry in entries and its live one here.
  auto it = added.find(dos);
  return it == added.end() ? nullptr : &it->second;
}

const HostEntry* Listing::find_host(const std::string& host) const {
  // Built at the first lookup. The index holds pointers into entries and added, so entries must
  // not be moved or resized while it is in use.
  if (by_host.empty()) {
    for (const auto& e : entries)
      if (!e.gone) by_host.emplace(e.host, &e);
    for (const auto& [dos, e] : added) by_host.emplace(e.host, &e);
  }
  auto it = by_host.find(host);
  return it == by_host.end() ? nullptr : it->second;
}

bool Listing::stamped(const struct stat& st) const {
  return dev == st.st_dev && ino == st.st_ino && mtime.tv_sec == st.st_mtim.tv_sec &&
         mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Null leaves the reason in errno, for dos_error. A caller that has just done the stat passes it
// as known to save a second one.
std::shared_ptr<const Listing> ListingCache::get(const std::string& dir, const struct stat* known) {
  struct stat st;
  if (known) st = *known;
  else if (stat(dir.c_str(), &st) != 0) return nullptr;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  auto it = cache_.find(dir);
  if (it != cache_.end() && it->second->current(st)) return it->second;
  std::shared_ptr<Listing> l = reread(dir, st, it != cache_.end() ? it->second.get() : nullptr);
  if (!l) return nullptr;
  put(dir, l);
  return l;
}

std::shared_ptr<const Listing> ListingCache::whole(const std::string& dir, const struct stat* known) {
  auto l = get(dir, known);
  if (!l) return l;
  // A removed entry hid a case twin that should now appear. The listing did not keep its name, so
  // the directory is read again; if that fails, the old listing has to do.
  if (l->twins_left) {
    struct stat st;
    std::shared_ptr<Listing> fresh;
    if (stat(dir.c_str(), &st) == 0) fresh = reread(dir, st, l.get());
    if (!fresh) return l;
    put(dir, fresh);
    return fresh;
  }
  // Rebuilt when names wait in added or more than half the entries are gone: of 10 entries, 5 gone
  // are tolerated and 6 are not.
  if (l->added.empty() && l->gone * 2 <= l->entries.size()) return l;
  auto merged = same_state(*l);
  merged->entries.reserve(l->entries.size() - l->gone + l->added.size());
  auto more = l->added.begin();
  for (const auto& e : l->entries) {
    if (e.gone) continue;
    // A name live in entries is not put into added, so the two sorted runs merge without
    // duplicates.
    for (; more != l->added.end() && more->first < e.dos; ++more) merged->entries.push_back(more->second);
    merged->entries.push_back(e);
  }
  for (; more != l->added.end(); ++more) merged->entries.push_back(more->second);
  put(dir, merged);
  return merged;
}

void ListingCache::put(const std::string& dir, std::shared_ptr<Listing> l) {
  auto it = cache_.find(dir);
  if (it != cache_.end()) {
    ++it->second->version;
    it->second = std::move(l);
    return;
  }
  if (cache_.size() >= kMaxCachedDirs) clear();
  cache_.emplace(dir, std::move(l));
}

void ListingCache::invalidate(const std::string& dir) {
  auto it = cache_.find(dir);
  if (it == cache_.end()) return;
  ++it->second->version;
  cache_.erase(it);
}

void ListingCache::clear() {
  for (auto& [dir, l] : cache_) ++l->version;
  cache_.clear();
}

uint16_t dos_error(int host_errno) {
  switch (host_errno) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    default: return 5;
  }
}

// The cached listing of dir, brought up to the directory's new time stamp for
// a change DOS is about to record; null when there is none to keep.
Listing* ListingCache::editable(const std::string& dir) {
  auto it = cache_.find(dir);
  if (it == cache_.end()) return nullptr;
  // DOS must have made its change on the host by now: get compares later stamps with the one read
  // here, and an older one would force a reread.
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    invalidate(dir);
    return nullptr;
  }
  Listing* l = it->second.get();
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = st.st_mtim;
  l->edited = true;
  ++l->version;
  return l;
}

void ListingCache::added(const std::string& dir, const std::string& dos, bool is_link) {
  Listing* l = editable(dir);
  if (!l || l->find(dos)) return;
  HostEntry& e = l->added[dos];
  e = HostEntry{dos, dosname::dos_to_host(dos), is_link};
  // An empty index means not built yet. A single entry put into it would make find_host take it
  // for complete and miss the others.
  if (!l->by_host.empty()) l->by_host.emplace(e.host, &e);
}

void ListingCache::removed(const std::string& dir, const std::string& dos) {
  Listing* l = editable(dir);
  if (!l) return;
  const HostEntry* e = l->find(dos);
  if (!e) return;
  if (!l->by_host.empty()) l->by_host.erase(e->host);
  if (e->shadows) l->twins_left = true;
  size_t i = l->position(dos);
  // After a delete and a new create, entries has a gone entry of the same name; the address tells
  // whether e is in that slot or in added.
  if (i < l->entries.size() && &l->entries[i] == e) {
    l->entries[i].gone = true;  // a search may still hold the listing: nothing moves
    ++l->gone;
  } else {
    l->added.erase(dos);
  }
}

// Packs local time into the DOS words, with seconds in steps of two and years from 1980: 13:45:30
// on 15 March 2024 gives 6DAFh and 586Fh.
void dos_stamp(time_t t, uint16_t* time, uint16_t* date) {
  struct tm tm;
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  // The year has seven bits, 1980 to 2107. Times outside are held at the nearer end, the last
  // being 23:59:58 on 31 December 2107.
  if (year < 1980) {
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  if (year > 2107) {
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    return;
  }
  *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// tm_year counts from 1900, so a year field of 44 becomes 124, which is 2024. mktime normalizes
// fields out of range: a zero date, with month -1 and day 0, comes out as 30 November 1979.
time_t host_time(uint16_t time, uint16_t date) {
  struct tm tm{};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

namespace {

uint8_t base_attr(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return 0x10;  // read-only means nothing for a directory
  return st.st_mode & S_IWUSR ? 0 : 0x01;
}

// Hidden, system and archive as user.DOSATTRIB records them; -1 without one.
int xattr_bits(const std::string& path) {
  char buf[16];
  ssize_t n = getxattr(path.c_str(), kAttrName, buf, sizeof buf - 1);
  if (n <= 0) return -1;
  buf[n] = 0;
  return int(std::strtoul(buf, nullptr, 16) & 0x26);
}

// What the attribute records, else hidden for a name the host hides.
uint8_t extra_bits(int recorded, bool dot_name) {
  return recorded >= 0 ? uint8_t(recorded) : dot_name ? 0x02 : 0;
}

}  // namespace

uint8_t host_attr(const std::string& path, const struct stat& st, bool dot_name) {
  return base_attr(st) | extra_bits(xattr_bits(path), dot_name);
}

uint8_t AttrCache::get(const std::string& path, const struct stat& st, bool dot_name) {
  Key key{st.st_dev, st.st_ino};
  auto it = known_.find(key);
  if (it != known_.end() && it->second.ctime.tv_sec == st.st_ctim.tv_sec &&
      it->second.ctime.tv_nsec == st.st_ctim.tv_nsec)
    return base_attr(st) | extra_bits(it->second.recorded, dot_name);
  int recorded = xattr_bits(path);
  if (settled(st.st_ctim)) {
    if (known_.size() >= kMaxKnownAttrs) known_.clear();
    known_[key] = {st.st_ctim, int8_t(recorded)};
  }
  return base_attr(st) | extra_bits(recorded, dot_name);
}

bool set_host_attr(const std::string& path, const struct stat& st, uint8_t attr, bool dot_name) {
  mode_t mode = st.st_mode & 07777;
  mode_t want = (attr & 0x01) ? mode & ~mode_t(0222) : mode | S_IWUSR;
  if (!S_ISDIR(st.st_mode) && want != mode && chmod(path.c_str(), want) != 0) return false;
  uint8_t extra = attr & 0x26;
  // A dot name without the attribute would be hidden again: it keeps "0x0".
  if (extra || dot_name) {
    char buf[8];
    int n = snprintf(buf, sizeof buf, "0x%x", extra);
    return setxattr(path.c_str(), kAttrName, buf, size_t(n), 0) == 0 || errno == ENOTSUP;
  }
  if (removexattr(path.c_str(), kAttrName) != 0 && errno != ENODATA && errno != ENOTSUP)
    return false;
  return true;
}

}  // namespace machine
