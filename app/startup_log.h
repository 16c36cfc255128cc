// Where the shell's start-up log (C:\TESSERA.LOG) lives on the host: in the
// user's state directory, not in the folder that is drive C:.
#pragma once
#include <optional>
#include <string>

namespace machine {
class FileSystem;
}

// The host file for the log: `option` as --log gave it ("none": a sink that
// drops every line), otherwise $XDG_STATE_HOME/tessera/tessera.log or
// ~/.local/state/tessera/tessera.log, its directories made as needed.
std::string startup_log_path(const std::optional<std::string>& option);

// Maps C:\TESSERA.LOG onto that file once it is known to open for appending.
// When the default place cannot be used, the shell runs without a log and
// *warning says which host file failed and why; a --log FILE that cannot be
// opened is an error (false, *error naming FILE).
bool map_startup_log(machine::FileSystem& fs, const std::optional<std::string>& option,
                     std::string* warning, std::string* error);
