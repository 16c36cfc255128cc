// A preload library for tests: readdir reports every entry's type as unknown,
// as some network and FUSE file systems do.
#include <dirent.h>
#include <dlfcn.h>

extern "C" {

struct dirent* readdir(DIR* d) {
  using Next = struct dirent* (*)(DIR*);
  static Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "readdir"));
  struct dirent* e = next(d);
  if (e) e->d_type = DT_UNKNOWN;
  return e;
}

struct dirent64* readdir64(DIR* d) {
  using Next = struct dirent64* (*)(DIR*);
  static Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "readdir64"));
  struct dirent64* e = next(d);
  if (e) e->d_type = DT_UNKNOWN;
  return e;
}

}
