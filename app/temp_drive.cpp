/*
 * Finds a free letter, makes a host directory, mounts it and sets the boot drive, giving up
 * quietly at the first step that fails.
 */
#include "app/temp_drive.h"

#include <unistd.h>

#include <cstdlib>  // mkdtemp
#include <filesystem>

#include "machine/kernel/kernel.h"

namespace {

bool writable(const machine::MountOptions& m) {
  return !m.read_only && access(m.host_dir.c_str(), W_OK) == 0;
}

}  // namespace

TempDrive::~TempDrive() {
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void TempDrive::mount_if_needed(machine::Kernel& k,
                                const std::map<char, machine::MountOptions>& drives) {
  auto c = drives.find('C');
  if (c == drives.end() || writable(c->second)) return;
  char letter = 'Y';
  while (letter > 'C' && drives.count(letter)) --letter;
  if (letter == 'C') return;
  std::error_code ec;
  std::string pattern = std::filesystem::temp_directory_path(ec).string() + "/tessera-pipes-XXXXXX";
  if (ec || !mkdtemp(pattern.data())) return;
  // Stored before the mount, so the destructor removes the directory even when mounting fails.
  dir_ = pattern;
  machine::MountOptions m;
  m.host_dir = dir_;
  std::string why;
  if (!k.fs().mount(letter, m, &why)) return;
  // Drives count from A = 1, so 'Y' gives 25.
  k.set_boot_drive(uint8_t(letter - 'A' + 1));
}
