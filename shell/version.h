// The shell's name and version text, as VER and --version show them.
#pragma once

constexpr char SHELL_NAME[] = "Tessera";
constexpr char SHELL_VERSION[] = "1.0";
