// A drive of the launcher's own for temporary files, for sessions whose
// drive C: cannot take them (mounted read-only, or a host directory the user
// may not write): a private host directory, mounted at the highest free
// letter below Z: and reported as the boot drive, whose root is the last
// place the shell tries for the files of a pipe. It goes, with what it
// holds, when the session ends.
#pragma once
#include <map>
#include <string>

#include "machine/kernel/filesystem.h"

namespace machine {
class Kernel;
}

class TempDrive {
 public:
  TempDrive() = default;
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;
  ~TempDrive();

  // Mounts the drive beside `drives` (letter -> mount, C: and Z: included)
  // when C: needs it. Without a free letter or a host directory the session
  // goes on without it: a pipe then finds no place and says so.
  void mount_if_needed(machine::Kernel& k, const std::map<char, machine::MountOptions>& drives);

 private:
  std::string dir_;  // empty until made
};
