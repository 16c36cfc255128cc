/*
 * Keeps the mounted drives, the mapped host files, the current drive and transfer address, and the
 * handle tables of processes. A handle is an index into its process's table, whose byte there
 * names a slot in the shared sft_; refs counts the handles on a slot, plus one held by the kernel
 * on the standard devices. Changing a mount or mapping also drops cached state that rested on the
 * old names.
 */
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
  close_parked();
  for (auto& f : sft_)
    if (f.fd >= 0) ::close(f.fd);
}

bool FileSystem::mount(char letter, const MountOptions& opts, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  uint8_t d = dosname::upcase(uint8_t(letter));
  if (d < 'A' || d > 'Z') return fail(std::string("invalid drive letter ") + letter);
  char real[PATH_MAX];
  // The stored root is absolute and free of links. realpath also accepts a plain file, hence the
  // directory check that follows.
  if (!realpath(opts.host_dir.c_str(), real)) return fail(opts.host_dir + ": no such directory");
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return fail(opts.host_dir + ": not a directory");
  drives_[d - 'A'] = Drive{real, opts, {}};
  // Listings, parsed names and parked files may all stem from whatever this letter stood for
  // before, so none may outlive the change.
  listings_.clear();
  for (auto& m : parse_memo_) m.used = false;
  close_parked();
  if (!drive_chosen_) {
    cur_drive_ = uint8_t(d - 'A');
    drive_chosen_ = true;
  }
  return true;
}

bool FileSystem::map_file(const std::string& dos_path, const std::string& host_path) {
  mapped_[dos_path] = host_path;
  close_parked();  // a file parked under this name is no longer what it names
  // Opened only to make sure the file exists; without O_TRUNC, earlier content is kept.
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) == 0) mapped_ids_.push_back({st.st_dev, st.st_ino});
  ::close(fd);
  return true;
}

bool FileSystem::is_mapped_file(const struct stat& st) const {
  return S_ISREG(st.st_mode) && std::find(mapped_ids_.begin(), mapped_ids_.end(),
                                          HostId{st.st_dev, st.st_ino}) != mapped_ids_.end();
}

void FileSystem::set_current_drive(uint8_t d) {
  // An unmounted drive is ignored without an error, and the current drive stays as it was.
  if (drive(d)) {
    cur_drive_ = d;
    drive_chosen_ = true;
  }
}

FarPtr FileSystem::dta() const {
  // Until a program sets an address, the default is offset 80h in the PSP of whichever process is
  // current at the time of the call.
  return dta_ ? *dta_ : FarPtr{k_.current_psp(), 0x80};
}

void FileSystem::select_disk(Regs& r) {
  set_current_drive(r.dl());
  r.set_al(26);  // LASTDRIVE
}

void FileSystem::current_disk(Regs& r) { r.set_al(cur_drive_); }

void FileSystem::set_transfer_address(Regs& r) { dta_ = FarPtr{r.ds, r.dx}; }

void FileSystem::get_transfer_address(Regs& r) {
  FarPtr p = dta();
  r.es = p.seg;
  r.bx = p.off;
}

void FileSystem::setup_std_handles(uint16_t psp) {
  Memory& mem = k_.mem();
  init_handle_table(mem, psp);
  // Handles 0 to 2 share slot 0, so after the first process is set up that slot has 1 + 3 = 4
  // references.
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
    // A skipped handle leaves its entry in the child as the table was initialised; later handles
    // keep their numbers and do not move down.
    if (s < 0 || sft_[s].refs == 0 || sft_[s].no_inherit) continue;
    child.set(h, uint8_t(s));
    // Parent and child now share the slot, so each needs its own reference, or the first to close
    // would end the file for the other.
    sft_[s].refs++;
  }
}

void FileSystem::close_process_handles(uint16_t psp) {
  HandleTable t(k_.mem(), psp);
  for (int h = 0; h < t.size(); ++h) {
    int s = t.get(h);
    if (s < 0) continue;
    // FFh marks the entry free, so the process no longer names the slot by the time its reference
    // is given up.
    t.set(h, 0xFF);
    release(uint8_t(s));
  }
}

}  // namespace machine
