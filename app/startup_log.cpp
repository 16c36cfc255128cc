#include "app/startup_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "machine/kernel/filesystem.h"

namespace {

// The home directory that /etc/passwd gives the user (name:password:uid:
// gid:comment:home:shell), read directly: the binary is static, and the C
// library's user lookup would need its shared modules at run time.
std::string passwd_home(uid_t uid) {
  std::ifstream in("/etc/passwd");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    for (size_t at = 0;; ++at) {
      size_t colon = line.find(':', at);
      f.push_back(line.substr(at, colon - at));
      if (colon == std::string::npos) break;
      at = colon;
    }
    if (f.size() >= 6 && f[2] == std::to_string(uid) && !f[5].empty()) return f[5];
  }
  return "/";
}

std::string home_dir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  return passwd_home(getuid());
}

// mkdir -p, private to the user as a state directory should be; false with
// the directory that could not be made and why.
bool make_dirs(const std::string& dir, std::string* why) {
  for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
    if (at == std::string::npos) return true;
  }
}

// 0 once `path` opens for appending, else the error number.
int try_append(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

}  // namespace

std::string startup_log_path(const std::optional<std::string>& option) {
  if (option && *option == "none") return "/dev/null";
  if (option) return std::filesystem::absolute(*option).string();
  const char* xdg = getenv("XDG_STATE_HOME");
  std::string state = xdg && xdg[0] == '/' ? xdg : home_dir() + "/.local/state";
  return state + "/tessera/tessera.log";
}

bool map_startup_log(machine::FileSystem& fs, const std::optional<std::string>& option,
                     std::string* warning, std::string* error) {
  std::string path = startup_log_path(option);
  if (option) {
    if (int e = try_append(path)) {
      *error = "cannot open the log file " + *option + ": " + std::strerror(e);
      return false;
    }
  } else {
    std::string why;
    if (make_dirs(path.substr(0, path.rfind('/')), &why)) {
      if (int e = try_append(path)) why = "cannot open " + path + ": " + std::strerror(e);
    }
    if (!why.empty()) {
      *warning = "running without a start-up log: " + why;
      path = "/dev/null";
    }
  }
  fs.map_file("C:\\TESSERA.LOG", path);
  return true;
}
