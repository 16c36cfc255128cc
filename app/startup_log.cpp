/*
 * Chooses the host file behind the log and maps the DOS name onto it. A given option wins over the
 * environment, and only the default location gets its directories made.
 */
#include "app/startup_log.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "machine/kernel/filesystem.h"

namespace {

// An empty HOME counts as unset; then the user database decides, and the root directory is the
// last resort.
std::string home_dir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// mkdir -p, private to the user as a state directory should be.
void make_dirs(const std::string& dir) {
  // For "/a/b" this makes "/a", then "/a/b" once no slash is left. The search starts at 1 to skip
  // the root. Failures, such as a directory that exists, are passed over.
  for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    mkdir(dir.substr(0, at).c_str(), 0700);
    if (at == std::string::npos) break;
  }
}

}  // namespace

std::string startup_log_path(const std::optional<std::string>& option) {
  if (option && *option == "none") return "/dev/null";
  if (option) return std::filesystem::absolute(*option).string();
  const char* xdg = getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored like an empty one.
  std::string state = xdg && xdg[0] == '/' ? xdg : home_dir() + "/.local/state";
  make_dirs(state + "/tessera");
  return state + "/tessera/tessera.log";
}

void map_startup_log(machine::FileSystem& fs, const std::optional<std::string>& option) {
  fs.map_file("C:\\TESSERA.LOG", startup_log_path(option));
}
