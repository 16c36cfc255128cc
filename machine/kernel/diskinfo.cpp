// Disk information: free space (36h), allocation data (1Bh, 1Ch) and drive
// parameter blocks (1Fh, 32h), all from one cluster geometry per drive.
#include <sys/statvfs.h>

#include <algorithm>

#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr uint8_t kMediaFixed = 0xF8;
constexpr uint16_t kDpbSize = 0x21;
constexpr uint16_t kRootEntries = 512;

uint16_t clamp16(uint64_t v) { return uint16_t(std::min<uint64_t>(v, 0xFFFF)); }

constexpr uint16_t kMaxSpc = 64;
constexpr uint32_t kMaxClusters = 65525;
constexpr uint64_t kMaxDriveBytes = uint64_t(kMaxClusters) * kMaxSpc * 512;  // just below 2 GiB

}  // namespace

// Clusters of 512-byte sectors, as large as the drive's size needs, that state
// the free space exactly where a power-of-two cluster allows it. Free space
// that is no whole number of sectors keeps its exact figure through an odd
// sector size. A FAT16 drive of DOS 5 has at most 64 sectors a cluster and
// 65,525 clusters: a larger drive, and its free space, show as that much.
FileSystem::Geometry FileSystem::geometry_for(uint64_t free, uint64_t total) {
  const uint64_t size = std::min(std::max(total, free), kMaxDriveBytes);
  free = std::min(free, size);
  uint16_t fit = 1;  // the cluster that numbers the whole drive
  while (fit < kMaxSpc && size / (512ull * fit) > kMaxClusters) fit = uint16_t(fit * 2);
  Geometry g;
  g.bps = 512;
  g.spc = 0;
  for (uint16_t spc = 1; spc <= kMaxSpc; spc = uint16_t(spc * 2)) {
    uint64_t cluster = 512ull * spc;
    if (free % cluster || free / cluster > kMaxClusters) continue;
    g.spc = spc;
    if (spc >= fit) break;
  }
  if (!g.spc && free % 512) {
    for (uint64_t c = kMaxClusters; c >= 1 && !g.spc; --c) {
      if (free % c == 0 && free / c <= 0xFFFF) {
        g.spc = 1;
        g.bps = uint16_t(free / c);
      }
    }
  }
  if (!g.spc) g.spc = fit;
  uint64_t cluster = uint64_t(g.spc) * g.bps;
  g.free = uint16_t(std::min<uint64_t>(free / cluster, kMaxClusters));
  g.total = uint16_t(std::clamp<uint64_t>(size / cluster, g.free, kMaxClusters));
  return g;
}

bool FileSystem::geometry(uint8_t d, Geometry* g) {
  Drive* drv = drive(d);
  struct statvfs vfs;
  if (!drv || statvfs(drv->root.c_str(), &vfs) != 0) return false;
  uint64_t free = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  uint64_t total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  if (drv->opts.free_bytes) free = *drv->opts.free_bytes;
  *g = geometry_for(free, total);
  return true;
}

void FileSystem::free_space(Regs& r) {
  Geometry g;
  if (!geometry(r.dl() ? uint8_t(r.dl() - 1) : cur_drive_, &g)) {
    r.ax = 0xFFFF;
    return;
  }
  r.ax = g.spc;
  r.bx = g.free;
  r.cx = g.bps;
  r.dx = g.total;
}

// 1Bh (current drive) and 1Ch (DL, 0 = current): AL sectors per cluster, CX
// bytes per sector, DX clusters, DS:BX the media byte.
void FileSystem::allocation_info(Regs& r, bool drive_in_dl) {
  uint8_t d = drive_in_dl && r.dl() ? uint8_t(r.dl() - 1) : cur_drive_;
  Geometry g;
  if (!geometry(d, &g) || !dpb_area()) return r.set_al(0xFF);
  FarPtr dpb = write_dpb(d, g);
  r.set_al(uint8_t(g.spc));
  r.cx = g.bps;
  r.dx = g.total;
  r.ds = dpb.seg;
  r.bx = uint16_t(dpb.off + 0x17);  // the media byte in the drive's parameter block
}

// 1Fh (current drive) and 32h (DL, 0 = current): DS:BX the drive parameter block.
void FileSystem::drive_parameters(Regs& r, bool drive_in_dl) {
  uint8_t d = drive_in_dl && r.dl() ? uint8_t(r.dl() - 1) : cur_drive_;
  Geometry g;
  if (!geometry(d, &g) || !dpb_area()) return r.set_al(0xFF);
  FarPtr dpb = write_dpb(d, g);
  r.set_al(0);
  r.ds = dpb.seg;
  r.bx = dpb.off;
}

bool FileSystem::dpb_area() {
  if (!dpbs_.seg) dpbs_ = k_.reserve_data(26 * kDpbSize);
  return dpbs_.seg != 0;
}

// A FAT16 layout that holds the geometry: one reserved sector, two FATs, a
// root directory of 512 entries, then the clusters.
FarPtr FileSystem::write_dpb(uint8_t d, const Geometry& g) {
  Memory& mem = k_.mem();
  FarPtr p{dpbs_.seg, uint16_t(dpbs_.off + d * kDpbSize)};
  uint8_t shift = 0;
  while ((1u << shift) < g.spc) ++shift;
  uint64_t fat_sectors = ((uint64_t(g.total) + 2) * 2 + g.bps - 1) / g.bps;
  uint64_t dir_sector = 1 + 2 * fat_sectors;
  uint64_t data_sector = dir_sector + (kRootEntries * 32ull + g.bps - 1) / g.bps;
  auto b = [&](uint16_t at, uint8_t v) { mem.wb(p.seg, uint16_t(p.off + at), v); };
  auto w = [&](uint16_t at, uint16_t v) { mem.ww(p.seg, uint16_t(p.off + at), v); };
  b(0x00, d);
  b(0x01, d);
  w(0x02, g.bps);
  b(0x04, uint8_t(g.spc - 1));
  b(0x05, shift);
  w(0x06, 1);
  b(0x08, 2);
  w(0x09, kRootEntries);
  w(0x0B, clamp16(data_sector));
  w(0x0D, uint16_t(std::min<uint32_t>(uint32_t(g.total) + 1, 0xFFFF)));
  w(0x0F, clamp16(fat_sectors));
  w(0x11, clamp16(dir_sector));
  w(0x13, 0);
  w(0x15, 0);
  b(0x17, kMediaFixed);
  b(0x18, 0);
  bool last = true;
  for (uint8_t n = uint8_t(d + 1); n < 26; ++n) last = last && !drive(n);
  w(0x19, last ? 0xFFFF : uint16_t(p.off + kDpbSize));
  w(0x1B, last ? 0xFFFF : p.seg);
  w(0x1D, 2);
  w(0x1F, g.free);
  return p;
}

}  // namespace machine
