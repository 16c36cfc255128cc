// DOS names: reading them from memory, taking them apart against the current
// drive and directory, and canonical names (60h).
#include <cstring>

#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr size_t kMaxName = 256;       // longest ASCIIZ name taken from a caller
constexpr size_t kMaxCanonical = 127;  // longest canonical name, as DOS limits it

bool is_sep(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> split_pieces(std::string_view s) {
  std::vector<std::string_view> v;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_sep(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !is_sep(s[j])) ++j;
    if (j > i) v.push_back(s.substr(i, j - i));
    i = j;
  }
  return v;
}

}  // namespace

std::string FileSystem::DosPath::text() const {
  std::string s{char('A' + drive), ':', '\\'};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s.push_back('\\');
    s += parts[i];
  }
  return s;
}

uint16_t FileSystem::read_name(uint16_t seg, uint16_t off, std::string* out) {
  bool ok = false;
  *out = k_.mem().asciiz(seg, off, kMaxName, &ok);
  return ok ? 0 : kErrPathNotFound;
}

// Programs (and the shell, for every line of a batch file) name the same
// files again and again: the last few answers are kept, for the same current
// drive and the same current directory on the drive they name.
uint16_t FileSystem::parse_path(const std::string& name, bool wild_ok, DosPath* out) {
  const ParseMemo* m;
  if (uint16_t err = parse_memo(name, wild_ok, &m)) return err;
  *out = m->path;
  return 0;
}

uint16_t FileSystem::parse_memo(const std::string& name, bool wild_ok, const ParseMemo** out) {
  for (const ParseMemo& m : parse_memo_) {
    if (!m.used || m.name != name || m.wild_ok != wild_ok || m.cur_drive != cur_drive_) continue;
    const Drive* drv = drive(m.path.drive);
    if (!drv || drv->cwd != m.cwd) continue;
    *out = &m;
    return 0;
  }
  DosPath p;
  if (uint16_t err = parse_path_afresh(name, wild_ok, &p)) return err;
  ParseMemo& m = parse_memo_[next_memo_++ % std::size(parse_memo_)];
  std::string text = p.text();
  m = ParseMemo{true, name, wild_ok, cur_drive_, drive(p.drive)->cwd, std::move(p), std::move(text)};
  *out = &m;
  return 0;
}

uint16_t FileSystem::parse_path_afresh(const std::string& name, bool wild_ok, DosPath* out) {
  *out = DosPath{};
  std::string_view rest(name);
  uint8_t d = cur_drive_;
  bool has_drive = rest.size() >= 2 && rest[1] == ':';
  if (has_drive) {
    uint8_t c = dosname::upcase(uint8_t(rest[0]));
    if (c < 'A' || c > 'Z') return kErrInvalidDrive;
    d = uint8_t(c - 'A');
    rest.remove_prefix(2);
  }
  Drive* drv = drive(d);
  if (!drv) return kErrInvalidDrive;
  if (rest.empty() && !has_drive) return kErrPathNotFound;
  out->drive = d;
  if (rest.empty() || !is_sep(rest[0])) out->parts = drv->cwd;
  auto pieces = split_pieces(rest);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view p = pieces[i];
    bool last = i + 1 == pieces.size();
    if (p == ".") continue;
    if (p == "..") {
      if (!out->parts.empty()) out->parts.pop_back();
      continue;
    }
    // A device may be named with a colon behind it: CON:, LPT1:.
    if (last && p.size() > 1 && p.back() == ':') {
      std::string base(p.substr(0, p.size() - 1));
      for (auto& c : base) c = char(dosname::upcase(uint8_t(c)));
      if (device_named(base, k_.mem()) != Device::None) p.remove_suffix(1);
    }
    dosname::Fcb f;
    bool wild = false;
    if (!dosname::to_fcb(p, wild_ok && last, f, &wild)) return kErrPathNotFound;
    std::string canon = dosname::from_fcb(f);
    Device dev = device_named(canon.substr(0, canon.find('.')), k_.mem());
    if (dev != Device::None) {
      if (!last) return kErrPathNotFound;  // a device is no directory
      out->device = dev;
    }
    if (last) out->wild = wild;
    out->parts.push_back(std::move(canon));
  }
  size_t length = 3;  // "C:\"
  for (const std::string& part : out->parts) length += part.size() + 1;
  if (length - (out->parts.empty() ? 0 : 1) > kMaxCanonical) return kErrPathNotFound;
  return 0;
}

void FileSystem::truename(Regs& r) {
  std::string name;
  DosPath p;
  uint16_t err = read_name(r.ds, r.si, &name);
  if (!err) err = parse_path(name, true, &p);
  if (err) return r.fail(err);
  std::string out = p.device != Device::None
                        ? std::string{char('A' + p.drive), ':', '/'} + device_name(p.device)
                        : identity_name(p);
  k_.mem().write_asciiz(r.es, r.di, out);
  r.ok();
}

}  // namespace machine
