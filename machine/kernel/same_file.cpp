// Tessera's own call FE02h: whether two DOS names lead to one host file,
// by its device and inode, so that a copy never truncates its own source
// whatever names it has (hard links, links inside the drives, one host
// directory as two drives, the start-up log's DOS names).
//   in:  DS:SI first name, ES:DI second name
//   out: carry clear, AL = 1 one file, 0 two (or a name that names no
//        file, or a device), CX = 5445h ("TE", the call is there)
//        carry set, AX = the DOS error of a name that cannot be parsed
#include <sys/stat.h>

#include "machine/kernel/filesystem.h"

namespace machine {

namespace {
constexpr uint16_t kServed = 0x5445;
}  // namespace

uint16_t FileSystem::host_file(uint16_t seg, uint16_t off, struct stat* st, bool* found) {
  *found = false;
  std::string name;
  DosPath p;
  uint16_t err = read_name(seg, off, &name);
  if (!err) err = parse_path(name, false, &p);
  if (err || p.device != Device::None || p.parts.empty()) return err;
  HostLoc loc;
  if (locate(p, &loc) != 0 || !loc.exists) return 0;
  *st = loc.st;
  *found = true;
  return 0;
}

void FileSystem::same_file(Regs& r) {
  struct stat a, b;
  bool has_a = false, has_b = false;
  uint16_t err = host_file(r.ds, r.si, &a, &has_a);
  if (!err) err = host_file(r.es, r.di, &b, &has_b);
  if (err) return r.fail(err);
  r.set_al(has_a && has_b && a.st_dev == b.st_dev && a.st_ino == b.st_ino);
  r.cx = kServed;
  r.ok();
}

}  // namespace machine
