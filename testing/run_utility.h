// Runs command lines through the tessera binary as a batch file, with drive
// C: on a test directory and the keys typed from a script, and reads back
// what the screen showed and the error level the last command left.
#pragma once
#include <string>
#include <vector>

#include "testing/run_tessera.h"

namespace tessera_testing {

struct UtilityRun {
  std::string screen;  // the screen's text, the error-level report cut off
  int errorlevel = -1; // -1: no report (the batch file never got there)
  bool timed_out = false;
};

// The batch file lives on drive D: of its own, so that C: holds only what
// the test put there. The screen starts behind a line "[run]" that the
// batch file shows first. With raw, the screen comes back in code page 437.
inline UtilityRun run_utility(const TempDir& c, const std::string& commands,
                              const std::string& keys = "", bool raw = false) {
  TempDir d;
  std::string bat = "@echo off\r\necho [run]\r\n" + commands + "\r\n";
  for (int n = 0; n < 255; ++n)
    bat += "if errorlevel " + std::to_string(n) + " if not errorlevel " + std::to_string(n + 1) +
           " echo [errorlevel " + std::to_string(n) + "]\r\n";
  bat += "if errorlevel 255 echo [errorlevel 255]\r\n";
  d.write("RUN.BAT", bat);
  std::vector<std::string> args = {"--drive", "C=" + c.path(), "--drive", "D=" + d.path()};
  if (raw) args.push_back("--raw");
  args.insert(args.end(), {"/C", "D:\\RUN.BAT"});
  TesseraRun r = run_tessera(args, keys);
  UtilityRun u;
  u.timed_out = r.timed_out;
  u.screen = r.out;
  size_t start = u.screen.find("[run]\r\n");
  if (start != std::string::npos) u.screen.erase(0, start + 7);
  size_t at = u.screen.rfind("[errorlevel ");
  if (at != std::string::npos) {
    u.errorlevel = std::stoi(u.screen.substr(at + 12));
    u.screen.erase(at);
  }
  return u;
}

}  // namespace tessera_testing
