// Figures for the shell's libraries, printed per call:
//   env_get        lookups in a block of 100 variables (first, last, missing)
//   env_set        replacing a value in front of 30 KB of variables (one move
//                  of the tail each way), and an append plus removal
//   find_which     a word found nowhere along a PATH of ten directories,
//                  with the DOS calls it makes
//   scanner        parse_command_args of a typical command line
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/environ.h"
#include "dos/int86.h"
#include "dos/search.h"
#include "shell/cmdline.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;
using tessera_testing::TempDir;

namespace {

template <typename Fn>
double ns_per_call(int n, Fn fn) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) fn(i);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

void bench_env() {
  std::vector<std::string> vars;
  for (int i = 0; i < 100; ++i) vars.push_back("VARIABLE" + std::to_string(i) + "=" + std::string(20, 'v'));
  ShellMachine t{ShellMachine::bare(vars, 1024 * 8)};
  char first[] = "VARIABLE0", last[] = "variable99", missing[] = "NOSUCHVARIABLE";
  printf("env_get first of 100      %8.0f ns\n", ns_per_call(100000, [&](int) { env_get(first); }));
  printf("env_get last of 100 (case)%8.0f ns\n", ns_per_call(100000, [&](int) { env_get(last); }));
  printf("env_get missing           %8.0f ns\n", ns_per_call(100000, [&](int) { env_get(missing); }));

  ShellMachine big{ShellMachine::bare({"FRONT=1"}, 0xFFF0)};
  std::string filler(200, 'f');
  for (int i = 0; i < 150; ++i) env_assign(("FILL" + std::to_string(i)).c_str(), filler.c_str());
  printf("block used                %8d bytes\n", env_used(0));
  const char* values[] = {"a much longer value than before", "1"};
  printf("env_set grow/shrink front %8.0f ns\n",
         ns_per_call(20000, [&](int i) { env_set("FRONT", values[i & 1]); }));
  printf("env_set append + remove   %8.0f ns\n", ns_per_call(20000, [&](int i) {
           env_set("NEWONE", (i & 1) ? "" : "x");
         }));
}

void bench_search() {
  TempDir c;
  std::string path;
  for (int i = 0; i < 10; ++i) {
    c.mkdir("D" + std::to_string(i));
    c.write("D" + std::to_string(i) + "/OTHER.COM");
    path += (i ? ";C:\\D" : "C:\\D") + std::to_string(i);
  }
  ShellMachine t{ShellMachine::bare({"PATH=" + path}, 1024)};
  t.mount('C', c.path());
  uint64_t calls = dos::call_count();
  find_which("NOSUCH");
  calls = dos::call_count() - calls;
  printf("find_which miss, 10 dirs  %8.0f ns, %llu DOS calls\n",
         ns_per_call(2000, [&](int) { find_which("NOSUCH"); }), (unsigned long long)calls);
}

void bench_scanner() {
  int argc, optcnt;
  auto accept = [](char*, int, int, char*, int) { return 0; };
  printf("parse_command_args        %8.0f ns\n", ns_per_call(200000, [&](int) {
           free_args(parse_command_args("copy /b \"my file.txt\"+b.txt c:\\dest /v", accept, 0,
                                        &argc, &optcnt));
         }));
}

}  // namespace

int main() {
  bench_env();
  bench_search();
  bench_scanner();
  return 0;
}
