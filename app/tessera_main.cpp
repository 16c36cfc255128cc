// tessera: the Tessera shell on a machine of its own.
#include <cstdio>
#include <string>

#include "app/launch_options.h"
#include "app/launcher.h"
#include "messages/version.h"
#include "shell/shell.h"

// Parses the options, answers help and version without launching anything, and otherwise passes
// the shell's entry point to the launcher, whose status becomes that of the process.
int main(int argc, char** argv) {
  LaunchOptions opt;
  std::string error;
  if (!parse_launch_options(argc, argv, &opt, &error)) {
    std::fprintf(stderr, "tessera: %s\nTry 'tessera --help' for more information.\n",
                 error.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(kLaunchUsage, stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("%s %s\n", SHELL_NAME, SHELL_VERSION);
    return 0;
  }
  int status = launch(opt, find_zdrive(TESSERA_ZDRIVE_DIR), shell_main, &error);
  // The message depends on the error text alone, not on the status, which is returned unchanged
  // either way.
  if (!error.empty()) std::fprintf(stderr, "tessera: %s\n", error.c_str());
  return status;
}
