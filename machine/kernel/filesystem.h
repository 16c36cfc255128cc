// Drives mapped onto host directories, files and handles, devices and find.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "machine/cpu/regs.h"

namespace machine {

class Kernel;

struct MountOptions {
  std::string host_dir;
  bool read_only = false;
  std::string label;                     // volume label, empty for none
  std::optional<uint32_t> serial;        // volume serial number
  std::optional<uint64_t> free_bytes;    // free space reported instead of the host's
};

class FileSystem {
 public:
  explicit FileSystem(Kernel& k);
  ~FileSystem();

  // Mounts host directory opts.host_dir as drive `letter` (A-Z). False and a
  // message in *error when the directory cannot be used.
  bool mount(char letter, const MountOptions& opts, std::string* error);

  // INT 21h services of this part (the kernel's dispatch routes them here).
  void service(Regs& r);

  // Handle tables of processes: the five standard handles of the first
  // process, inheritance by a child, and closing at process end.
  void setup_std_handles(uint16_t psp);
  void inherit_handles(uint16_t parent_psp, uint16_t child_psp);
  void close_process_handles(uint16_t psp);

 private:
  Kernel& k_;
};

}  // namespace machine
