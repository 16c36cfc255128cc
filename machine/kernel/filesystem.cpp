#include "machine/kernel/filesystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include <cstdlib>

#include "machine/kernel/kernel.h"

namespace machine {

FileSystem::FileSystem(Kernel& k) : k_(k), sft_(kSftSize) {
  write_device_headers(k_.mem());
  // Standard entries: CON for handles 0-2, AUX for 3, PRN for 4.
  sft_[0].dev = Device::Con;
  sft_[0].access = 2;
  sft_[1].dev = Device::Aux;
  sft_[1].access = 2;
  sft_[2].dev = Device::Prn;
  sft_[2].access = 1;
  for (int i = 0; i < 3; ++i) sft_[i].refs = 1;  // held by the kernel itself
}

FileSystem::~FileSystem() {
  for (auto& f : sft_)
    if (f.fd >= 0) ::close(f.fd);
  close_parked();
}

bool FileSystem::mount(char letter, const MountOptions& opts, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  uint8_t d = dosname::upcase(uint8_t(letter));
  if (d < 'A' || d > 'Z') return fail(std::string("invalid drive letter ") + letter);
  char real[PATH_MAX];
  if (!realpath(opts.host_dir.c_str(), real)) return fail(opts.host_dir + ": no such directory");
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return fail(opts.host_dir + ": not a directory");
  drives_[d - 'A'] = Drive{real, opts, {}};
  listings_.clear();
  close_parked();
  if (!drive_chosen_) {
    cur_drive_ = uint8_t(d - 'A');
    drive_chosen_ = true;
  }
  return true;
}

bool FileSystem::map_file(const std::string& dos_path, const std::string& host_path) {
  mapped_[dos_path] = host_path;
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void FileSystem::set_current_drive(uint8_t d) {
  if (drive(d)) {
    cur_drive_ = d;
    drive_chosen_ = true;
  }
}

FarPtr FileSystem::dta() const {
  return dta_ ? *dta_ : FarPtr{k_.current_psp(), 0x80};
}

void FileSystem::service(Regs& r) {
  switch (r.ah()) {
    case 0x0E:
      set_current_drive(r.dl());
      r.set_al(26);
      return;
    case 0x19: r.set_al(cur_drive_); return;
    case 0x1A: dta_ = FarPtr{r.ds, r.dx}; return;
    case 0x2F: {
      FarPtr p = dta();
      r.es = p.seg;
      r.bx = p.off;
      return;
    }
    case 0x29: parse_fcb(r); return;
    case 0x36: free_space(r); return;
    case 0x39: make_dir(r); return;
    case 0x3A: remove_dir(r); return;
    case 0x3B: change_dir(r); return;
    case 0x3C: create(r, false); return;
    case 0x3D: open(r); return;
    case 0x3E: close(r); return;
    case 0x3F: read(r); return;
    case 0x40: write(r); return;
    case 0x41: remove(r); return;
    case 0x42: seek(r); return;
    case 0x43: attributes(r); return;
    case 0x44: ioctl(r); return;
    case 0x45: dup(r); return;
    case 0x46: force_dup(r); return;
    case 0x47: get_cwd(r); return;
    case 0x4E: find_first(r); return;
    case 0x4F: find_next(r); return;
    case 0x56: rename(r); return;
    case 0x57: file_time(r); return;
    case 0x5A: create_temp(r); return;
    case 0x5B: create(r, true); return;
    case 0x60: truename(r); return;
    case 0x69: serial_number(r); return;
    case 0x6C: ext_open(r); return;
    default: r.fail(1);
  }
}

void FileSystem::setup_std_handles(uint16_t psp) {
  Memory& mem = k_.mem();
  init_handle_table(mem, psp);
  const uint8_t std_sft[5] = {0, 0, 0, 1, 2};
  for (int h = 0; h < 5; ++h) {
    mem.wb(psp, uint16_t(kJftOff + h), std_sft[h]);
    sft_[std_sft[h]].refs++;
  }
}

void FileSystem::inherit_handles(uint16_t parent_psp, uint16_t child_psp) {
  Memory& mem = k_.mem();
  HandleTable parent(mem, parent_psp);
  init_handle_table(mem, child_psp);
  HandleTable child(mem, child_psp);
  for (int h = 0; h < parent.size() && h < child.size(); ++h) {
    int s = parent.get(h);
    if (s < 0 || sft_[s].refs == 0 || sft_[s].no_inherit) continue;
    child.set(h, uint8_t(s));
    sft_[s].refs++;
  }
}

void FileSystem::close_process_handles(uint16_t psp) {
  HandleTable t(k_.mem(), psp);
  for (int h = 0; h < t.size(); ++h) {
    int s = t.get(h);
    if (s < 0) continue;
    t.set(h, 0xFF);
    release(uint8_t(s));
  }
}

}  // namespace machine
