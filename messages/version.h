// The shell's name and version text, as VER's banner and the launcher show them.
#pragma once

constexpr char SHELL_NAME[] = "Tessera";
constexpr char SHELL_VERSION[] = "1.0";
