// Batch reader throughput: the shell runs batch files in-process through its
// command loop, and the figures are printed as lines per second.
//   straight: 100,000 lines of SET, IF and ECHO to NUL, read one by one
//   goto:     a 1,000-line file whose loop jumps to a label at its bottom,
//             so every pass reads the whole file again from the top
#include <chrono>
#include <cstdio>
#include <string>

#include "batch/batch.h"
#include "dos/int86.h"
#include "shell/shell.h"
#include "testing/shell_machine.h"

namespace {

std::string straight_file(int lines) {
  const char* cycle[] = {"rem set v=value\r\n", "if \"%v%\"==\"value\" echo yes >nul\r\n",
                         "echo line >nul\r\n"};
  std::string s = "@echo off\r\n";
  for (int i = 0; i < lines; ++i) s += cycle[i % 3];
  return s;
}

// Each pass: SHIFT, the end test, a GOTO over the filler to the bottom and
// a GOTO back to the top.
std::string goto_file(int lines) {
  std::string s = "@echo off\r\n:top\r\nshift\r\nif \"%1\"==\"\" goto end\r\ngoto bottom\r\n";
  for (int i = 0; i < lines - 8; ++i) s += "rem filler line\r\n";
  return s + ":bottom\r\ngoto top\r\n:end\r\n";
}

void run(tessera_testing::ShellMachine& sm, const char* name, const std::string& file,
         std::string command, double lines) {
  sm.c.write("RUN.BAT", file);
  uint64_t calls = dos::call_count();
  auto t0 = std::chrono::steady_clock::now();
  command_loop(1, command.data());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  calls = dos::call_count() - calls;
  std::printf("%-9s %9.0f lines in %7.3f s: %10.0f lines/s, %.1f DOS calls per line\n", name,
              lines, s, lines / s, double(calls) / lines);
}

}  // namespace

int main() {
  tessera_testing::ShellMachine sm;

  const int straight = 100000;
  run(sm, "straight", straight_file(straight), "RUN", straight + 1);

  // Each pass reads the file to its bottom label, the GOTO back, and the
  // lines from the top to the GOTO again: lines + 4 lines.
  const int lines = 1000, passes = 60;
  std::string params;
  for (int i = 0; i < passes; ++i) params += " x";
  double read = double(passes) * (lines + 4);
  run(sm, "goto", goto_file(lines), "RUN" + params, read);
  return 0;
}
