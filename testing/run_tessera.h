// Runs the built tessera binary for a scenario test: arguments, the text for
// its standard input, a host directory to start in (drive C: by default),
// and what came back on standard output and standard error with the exit
// status. A run that takes longer than the timeout is killed and says so;
// with term_after_ms it gets SIGTERM (or stop_signal) at that time instead
// (a shell that never ends by itself).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace tessera_testing {

struct TesseraRun {
  std::string out;  // standard output, byte for byte (CR LF kept, see run_tessera)
  std::string err;
  int status = -1;  // exit status; 128 + signal when it died of one
  bool timed_out = false;
};

// Runs the binary with exactly these arguments.
inline TesseraRun run_tessera_as_is(const std::vector<std::string>& args,
                                    const std::string& input = "", const std::string& cwd = "",
                                    int timeout_ms = 20000, int term_after_ms = -1,
                                    int stop_signal = SIGTERM) {
  TempDir io;
  io.write("stdin", input);
  TesseraRun result;
  pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // The start-up log goes to a state directory of the run's own, or to
    // TESSERA_TEST_STATE when a test names one ("": XDG_STATE_HOME unset).
    const char* state = getenv("TESSERA_TEST_STATE");
    std::string state_dir = state ? state : io / "state";
    if (state_dir.empty()) unsetenv("XDG_STATE_HOME");
    else setenv("XDG_STATE_HOME", state_dir.c_str(), 1);
    int in = open((io / "stdin").c_str(), O_RDONLY);
    int out = open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string bin = TESSERA_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::milliseconds(timeout_ms);
  int wstatus = 0;
  bool termed = false;
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (term_after_ms >= 0 && !termed &&
        std::chrono::steady_clock::now() > start + std::chrono::milliseconds(term_after_ms)) {
      kill(pid, stop_signal);
      termed = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = io.read("stdout");
  result.err = io.read("stderr");
  return result;
}

// The same with --crlf in front, so that the output keeps the line ends the
// shell writes (CR LF), as the screen gets them.
inline TesseraRun run_tessera(std::vector<std::string> args, const std::string& input = "",
                              const std::string& cwd = "", int timeout_ms = 20000,
                              int term_after_ms = -1, int stop_signal = SIGTERM) {
  args.insert(args.begin(), "--crlf");
  return run_tessera_as_is(args, input, cwd, timeout_ms, term_after_ms, stop_signal);
}

// The same with drive C: on `drive_c` (a --drive option in front of args).
inline TesseraRun run_tessera_on(const std::string& drive_c, std::vector<std::string> args,
                                 const std::string& input = "") {
  args.insert(args.begin(), {"--drive", "C=" + drive_c});
  return run_tessera(args, input);
}

}  // namespace tessera_testing
