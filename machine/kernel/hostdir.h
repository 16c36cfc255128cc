// Host directories as DOS sees them: each listing maps every host name onto a
// DOS name, sorted by DOS name. A host name that is a valid 8.3 name (UTF-8
// read as code page 437) is its own DOS name, upper-cased; when several differ
// only in letter case, the one that sorts first byte by byte keeps it. Every
// other name gets a short alias (aliases.h).
// Listings are cached and revalidated against the directory's inode and
// modification time, so a lookup costs one stat of the directory. Once given,
// an alias stays with its host name while the shell runs: deleting, renaming
// or creating other files does not renumber it (a case twin takes its own
// name back when the name it shared has gone and a new search begins).
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace machine {

struct HostEntry {
  std::string dos;   // canonical DOS name
  std::string host;  // the name on the host
  bool is_link = false;
  bool shadows = false;  // case twins of this name carry aliases
  bool alias = false;    // dos is an alias
  bool gone = false;     // removed by DOS after the listing was read
};

// A directory as read, with the changes DOS made since kept beside it: a
// removed entry is marked gone where it stands and a created one goes to
// `added`, so that `entries` never moves. A search walks `entries` as a
// snapshot: it skips what is gone and never meets a name created after it
// began, while the cache keeps one listing per directory that no change copies.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  bool trusted = false;  // old enough that a later change moves the mtime
  bool edited = false;   // DOS changed it in place
  uint64_t version = 0;  // moves with every change, and when the cache lets it go
  std::vector<HostEntry> entries;  // sorted by dos
  std::map<std::string, HostEntry> added;  // by dos
  size_t gone = 0;                         // entries marked gone
  bool twins_left = false;  // a name with case twins went: a new read shares it out
  mutable std::unordered_map<std::string_view, const HostEntry*> by_host;  // built on first use

  // Index in `entries` of the first entry not below `dos`.
  size_t position(const std::string& dos) const;
  // The live entry of a DOS name or host name; null when there is none.
  const HostEntry* find(const std::string& dos) const;
  const HostEntry* find_host(const std::string& host) const;
  // True when the directory, as stat shows it now, is still what was read.
  bool current(const struct stat& st) const { return trusted && stamped(st); }
  // True when st shows the inode and time stamp recorded here.
  bool stamped(const struct stat& st) const;
};

class ListingCache {
 public:
  // The listing of host directory `dir`, read afresh when it changed; null
  // (errno set) when the directory cannot be read. `known` is a stat of the
  // directory that the caller has just made.
  std::shared_ptr<const Listing> get(const std::string& dir, const struct stat* known = nullptr);
  // As get, with every entry in `entries`: what a new search walks. Until
  // then a case twin keeps its alias when the name it shadowed goes.
  std::shared_ptr<const Listing> whole(const std::string& dir, const struct stat* known = nullptr);
  // Forgets a directory after DOS changed it.
  void invalidate(const std::string& dir);
  // Records an entry that DOS itself added or removed, so that a large
  // directory is not read again after every file created in it.
  void added(const std::string& dir, const std::string& dos, bool is_link = false);
  void removed(const std::string& dir, const std::string& dos);
  void clear();

 private:
  Listing* editable(const std::string& dir);
  void put(const std::string& dir, std::shared_ptr<Listing> l);

  std::unordered_map<std::string, std::shared_ptr<Listing>> cache_;
};

// The DOS error code for a failed host call.
uint16_t dos_error(int host_errno);

// DOS date and time words of a host time, in local time (clamped to 1980-2107).
void dos_stamp(time_t t, uint16_t* time, uint16_t* date);
// The host time of DOS date and time words, in local time.
time_t host_time(uint16_t time, uint16_t date);

// DOS attribute bits of a host file: read-only from the write permission,
// directory from its type, hidden, system and archive from user.DOSATTRIB.
// Without that attribute a dot name (.git, .cache: dot_name says the entry's
// host name starts with a dot) is hidden, as the host hides it.
uint8_t host_attr(const std::string& path, const struct stat& st, bool dot_name);

// host_attr with the extended attribute remembered per inode and revalidated
// by the change time, which every attribute change moves.
class AttrCache {
 public:
  uint8_t get(const std::string& path, const struct stat& st, bool dot_name);

 private:
  struct Key {
    dev_t dev;
    ino_t ino;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<ino_t>()(k.ino) ^ k.dev; }
  };
  struct Known {
    timespec ctime;
    int8_t recorded;  // hidden, system, archive from the attribute; -1 without one
  };
  std::unordered_map<Key, Known, KeyHash> known_;
};
// Stores hidden, system and archive (read-only goes to the permission bits).
// False when the host refuses.
bool set_host_attr(const std::string& path, const struct stat& st, uint8_t attr, bool dot_name);

}  // namespace machine
