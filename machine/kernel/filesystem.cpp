#include "machine/kernel/filesystem.h"

#include "machine/kernel/kernel.h"

namespace machine {

FileSystem::FileSystem(Kernel& k) : k_(k) {}
FileSystem::~FileSystem() = default;

bool FileSystem::mount(char, const MountOptions&, std::string* error) {
  if (error) *error = "drives are not supported yet";
  return false;
}

void FileSystem::service(Regs& r) { r.fail(1); }
void FileSystem::setup_std_handles(uint16_t) {}
void FileSystem::inherit_handles(uint16_t, uint16_t) {}
void FileSystem::close_process_handles(uint16_t) {}

}  // namespace machine
