// The launcher's command line:
//   tessera [--drive X=DIR[,ro][,label=NAME][,serial=XXXX-XXXX][,free=BYTES]]...
//           [--clock YYYY-MM-DDTHH:MM:SS] [--log FILE|none] [--raw] [--crlf] [--ansi]
//           [--screen FILE] [--memory MB] [--xms on|off] [--ems on|off]
//           [-e|--errexit] [--env NAME[=VALUE]]... [--] [SHELL ARGUMENTS...]
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/bios/clock.h"
#include "machine/kernel/filesystem.h"
#include "machine/machine.h"

struct LaunchOptions {
  std::map<char, machine::MountOptions> drives;  // by upper-case letter
  std::optional<machine::ClockTime> clock;
  std::optional<std::string> log;  // host file of the start-up log, "none" for no log
  bool raw = false;   // code page 437 bytes on output instead of UTF-8
  bool ansi = false;  // ANSI escape sequences in console output act on the screen
  bool crlf = false;  // CR LF line ends kept in UTF-8 output
  std::string screen_file;  // --screen: the final screen's text goes there
  bool errexit = false;     // the session ends at the first command that fails
  std::vector<std::string> env;  // NAME=VALUE for the shell's environment, in order
  machine::MachineConfig machine;  // --memory, --xms, --ems
  bool help = false;
  bool version = false;
  std::vector<std::string> shell_args;
};

// Parses argv[1..]; false with a message in *error for a bad option.
bool parse_launch_options(int argc, const char* const* argv, LaunchOptions* out,
                          std::string* error);

// Host text (UTF-8) in the PC's code page 437: a character the code page
// lacks becomes '?', and bytes that are no UTF-8 pass unchanged.
std::string utf8_to_cp437(const std::string& text);

extern const char kLaunchUsage[];
