// Helpers of start-up that other modules share.
#include <cstdlib>
#include <cstring>

#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "rtl/stdio.h"
#include "commands/environ.h"
#include "shell/init.h"
#include "shell/misc.h"

const char* comspec_path() {
  char name[] = "COMSPEC";
  const char* value = env_get(name);
  return value ? value : init_state.shell_path;
}

char* path_beside_shell(const char* name) {
  const char* shell = comspec_path();
  // Without a known shell path the bare name is used, still as a heap string, so the caller frees
  // the result either way.
  if (!shell) return strdup(name);
  // Length of the directory part with its separator: 3 for "C:\SHELL.COM".
  size_t dir_len = size_t(path_filename(shell) - shell);
  size_t n = strlen(name);
  char* out = static_cast<char*>(malloc(dir_len + n + 1));
  if (!out) return nullptr;
  memcpy(out, shell, dir_len);
  // n + 1 bytes, to take the terminator along.
  memcpy(out + dir_len, name, n + 1);
  return out;
}

void print_count(unsigned count, const char* zero, const char* one, const char* many) {
  if (count == 0) rtl::fputs(zero, rtl::std_out);
  else if (count == 1) rtl::fputs(one, rtl::std_out);
  else rtl::printf(many, count);
}

int device_info(int fd) {
  int info = dos_ioctl_info(fd);
  // A failed call becomes 0, so is_device answers 0 for a bad handle.
  return info < 0 ? 0 : info;
}

int is_device(int fd) { return (device_info(fd) & DEVINFO_DEVICE) ? 1 : 0; }
