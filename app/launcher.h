// Builds the machine that the launch options describe and runs the shell on
// it as the first process.
#pragma once
#include <functional>
#include <string>

#include "app/launch_options.h"

// The directory holding COMMAND.COM, STRINGS.DAT and the utilities: "zdrive"
// beside the running executable, else ../share/tessera/zdrive from it (an
// installed tessera), else `fallback`.
std::string find_zdrive(const std::string& fallback);

// Runs `shell` (the shell's entry point, which returns its exit code) as the
// first process of a machine set up as `opt` says, with `zdrive` as drive Z:.
// Returns the exit code, or 2 with a message in *error when the machine
// cannot be set up (a drive directory that cannot be used, for one).
int launch(const LaunchOptions& opt, const std::string& zdrive,
           const std::function<int()>& shell, std::string* error);
