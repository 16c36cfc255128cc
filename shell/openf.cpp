// Opening files and devices by name, and the temporary files of pipes.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "rtl/io.h"
#include "rtl/stdio.h"
#include "commands/environ.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/redir.h"

int strip_device_colon(char* name) {
  char* stop = strpbrk(name, ":\\/");
  if (!stop || *stop != ':' || stop[1] || stop - name < 2) return 0;
  *stop = 0;
  int fd = rtl::open(name, rtl::OF_RDONLY);
  bool device = fd >= 0 && is_device(fd);
  if (fd >= 0) rtl::close(fd);
  if (device) return 1;
  *stop = ':';
  return 0;
}

namespace {

// A writable copy of name without a device's trailing colon; null when out
// of memory. It frees itself when an Abort unwinds through the open.
HeapString device_name_copy(const char* name) {
  HeapString copy = heap_string(strdup(name));
  if (copy) strip_device_colon(copy.get());
  return copy;
}

}  // namespace

int open_dev_name(const char* name, unsigned flags, unsigned perm) {
  HeapString copy = device_name_copy(name);
  if (!copy) {
    rtl::set_last_error(8);
    return -1;
  }
  return rtl::open(copy.get(), flags, perm);
}

rtl::Stream* fopen_dev_name(const char* name, const char* mode) {
  HeapString copy = device_name_copy(name);
  if (!copy) {
    rtl::set_last_error(8);
    return nullptr;
  }
  return rtl::fopen(copy.get(), mode);
}

// The names below are heap strings that free themselves: an Abort answered
// to a critical error while a file is made unwinds through here.
char* temp_in_dir(const char* dir, const char* ext) {
  if (!dir) return nullptr;
  HeapString name = heap_string(path_expand(dir));
  if (!name) {
    err_out_of_memory();
    return nullptr;
  }
  size_t len = strlen(name.get());
  size_t room = len + 12 + (ext ? strlen(ext) : 0);
  char* grown = static_cast<char*>(realloc(name.get(), room));
  if (!grown) {
    err_out_of_memory();
    return nullptr;
  }
  name.release();
  name.reset(grown);
  if (len == 0 || grown[len - 1] != '\\') grown[len++] = '\\';
  for (unsigned counter = 0; counter < 0xFFFF; ++counter) {
    rtl::snprintf(grown + len, room - len, "CMD%x%s", counter, ext ? ext : "");
    if (dos_get_attr(grown) >= 0) continue;
    int fd = rtl::open(grown, rtl::OF_CREAT | rtl::OF_EXCL | rtl::OF_WRONLY);
    if (fd < 0) break;
    rtl::close(fd);
    return name.release();
  }
  return nullptr;
}

char* make_temp_file() {
  static const char* const kVars[] = {"TEMP", "TMP", "TEMPDIR", "TMPDIR"};
  for (const char* var : kVars) {
    char name[8];
    strcpy(name, var);
    char* value = env_get(name);
    if (!value) continue;
    HeapString dir = heap_string(strdup(value));
    if (char* found = dir ? temp_in_dir(dir.get(), nullptr) : nullptr) return found;
  }
  for (const char* dir : {"\\TEMP", "\\TMP", "."}) {
    if (char* found = temp_in_dir(dir, nullptr)) return found;
  }
  char root[] = "?:\\";
  root[0] = char('A' + dos_boot_drive() - 1);
  if (char* found = temp_in_dir(root, nullptr)) return found;
  err_temp_file();
  return nullptr;
}

void remove_temp_file(char* name) {
  HeapString owned = heap_string(name);
  if (name) rtl::unlink(name);
}
