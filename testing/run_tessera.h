// Runs the built tessera binary for a scenario test: arguments, the text for
// its standard input, a host directory to start in (drive C: by default),
// and what came back on standard output and standard error with the exit
// status. A run that takes longer than the timeout is killed and says so;
// with term_after_ms it gets SIGTERM (or stop_signal) at that time instead
// (a shell that never ends by itself). Keys that must wait for the run to
// get somewhere (a program waiting for a key) go in steps: see run_tessera_steps.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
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

// A step of a run whose input comes as it goes: once `ready` holds for the
// standard output so far, `keys` are typed and `signal` (unless 0) is sent.
// Standard input is then a pipe, which ends after the last step.
struct Step {
  std::function<bool(const std::string& out)> ready;
  std::string keys;
  int signal = 0;
};

// A step's condition: the output holds `text`.
inline std::function<bool(const std::string&)> shows(const std::string& text) {
  return [text](const std::string& out) { return out.find(text) != std::string::npos; };
}

namespace detail {

// fork() fails for a while when the host is out of processes or memory
// (many runs at once on a loaded machine): try again rather than lose the run.
inline pid_t fork_patiently() {
  for (int tries = 0;; ++tries) {
    pid_t pid = fork();
    if (pid >= 0 || (errno != EAGAIN && errno != ENOMEM) || tries == 100) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

inline bool write_all(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace detail

// Runs the binary with exactly these arguments; the input, then each step's
// keys as the step comes.
inline TesseraRun run_tessera_steps_as_is(const std::vector<std::string>& args,
                                          const std::string& input, std::vector<Step> steps,
                                          const std::string& cwd = "", int timeout_ms = 20000,
                                          int term_after_ms = -1, int stop_signal = SIGTERM) {
  TempDir io;
  io.write("stdin", input);
  TesseraRun result;
  // Everything the child needs is made before fork(): another thread may
  // hold the allocator's lock at that moment, and the child has only this one.
  // The start-up log goes to a state directory of the run's own, or to
  // TESSERA_TEST_STATE when a test names one ("": XDG_STATE_HOME unset).
  const char* state = getenv("TESSERA_TEST_STATE");
  const std::string state_dir = state ? state : io / "state";
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_STATE_HOME=", 0) != 0) env_strings.push_back(*e);
  if (!state_dir.empty()) env_strings.push_back("XDG_STATE_HOME=" + state_dir);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string bin = TESSERA_BIN;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(bin.data());
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string in_path = io / "stdin", out_path = io / "stdout", err_path = io / "stderr";
  // With steps, the input is a pipe that this side keeps open until the last
  // one; a run that ends first must not end the test with SIGPIPE.
  int keys[2] = {-1, -1};
  if (!steps.empty()) {
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(keys, O_CLOEXEC) != 0) {
      result.err = "cannot make a pipe for the keys";
      return result;
    }
  }
  pid_t pid = detail::fork_patiently();
  if (pid == 0) {
    if (keys[0] >= 0) signal(SIGPIPE, SIG_DFL);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    int in = keys[0] >= 0 ? keys[0] : open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(bin.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (keys[0] >= 0) close(keys[0]);
  if (pid < 0) {
    if (keys[1] >= 0) close(keys[1]);
    result.err = "cannot start tessera: fork failed";
    return result;
  }
  if (keys[1] >= 0) detail::write_all(keys[1], input);
  size_t step = 0;
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::milliseconds(timeout_ms);
  int wstatus = 0;
  bool termed = false;
  for (;;) {
    pid_t got = waitpid(pid, &wstatus, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) {
      wstatus = -1;
      result.err = "cannot wait for tessera: waitpid failed";
      break;
    }
    if (step < steps.size() && steps[step].ready(io.read("stdout"))) {
      detail::write_all(keys[1], steps[step].keys);
      if (steps[step].signal) kill(pid, steps[step].signal);
      if (++step == steps.size()) close(keys[1]);
    }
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
  if (step < steps.size()) close(keys[1]);
  result.status = wstatus < 0             ? -1
                  : WIFEXITED(wstatus)    ? WEXITSTATUS(wstatus)
                                          : 128 + WTERMSIG(wstatus);
  result.out = io.read("stdout");
  result.err += io.read("stderr");
  return result;
}

// Runs the binary with exactly these arguments.
inline TesseraRun run_tessera_as_is(const std::vector<std::string>& args,
                                    const std::string& input = "", const std::string& cwd = "",
                                    int timeout_ms = 20000, int term_after_ms = -1,
                                    int stop_signal = SIGTERM) {
  return run_tessera_steps_as_is(args, input, {}, cwd, timeout_ms, term_after_ms, stop_signal);
}

// The same with --crlf in front, so that the output keeps the line ends the
// shell writes (CR LF), as the screen gets them.
inline TesseraRun run_tessera(std::vector<std::string> args, const std::string& input = "",
                              const std::string& cwd = "", int timeout_ms = 20000,
                              int term_after_ms = -1, int stop_signal = SIGTERM) {
  args.insert(args.begin(), "--crlf");
  return run_tessera_as_is(args, input, cwd, timeout_ms, term_after_ms, stop_signal);
}

// With steps: keys (or a signal) that wait for the output to show something,
// such as a program that is ready for them.
inline TesseraRun run_tessera_steps(std::vector<std::string> args, const std::string& input,
                                    std::vector<Step> steps, int timeout_ms = 20000) {
  args.insert(args.begin(), "--crlf");
  return run_tessera_steps_as_is(args, input, std::move(steps), "", timeout_ms);
}

// The same with drive C: on `drive_c` (a --drive option in front of args).
inline TesseraRun run_tessera_on(const std::string& drive_c, std::vector<std::string> args,
                                 const std::string& input = "") {
  args.insert(args.begin(), {"--drive", "C=" + drive_c});
  return run_tessera(args, input);
}

}  // namespace tessera_testing
