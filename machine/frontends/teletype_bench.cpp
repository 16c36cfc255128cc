// 1 MB of console text through the stream front end into a pipe and through
// the terminal renderer into a pseudo-terminal, beside `cat` of the same
// bytes into the same kind of sink.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/bios/pc.h"
#include "machine/frontends/stream.h"
#include "machine/frontends/terminal.h"
#include "machine/machine.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Lines are 72 bytes with their CR LF, so the 72-byte chunks in main() write one line each. For 1
// MB, 14563 whole lines make 1048536 bytes and the last is cut to 40.
std::string sample_text(size_t bytes) {
  std::string s;
  for (int line = 0; s.size() < bytes; ++line) {
    std::string l = "Line " + std::to_string(line) + ": the quick brown fox \xC9\xCD\xBB jumps";
    while (l.size() < 70) l += " over the lazy dog";
    s += l.substr(0, 70) + "\r\n";
  }
  s.resize(bytes);
  return s;
}

// Reads and drops everything from fd until it closes; counts the bytes.
struct Drain {
  // Declared before the thread so that it is ready when the thread starts adding to it. It is
  // atomic because main() reads it in the terminal part while the thread still runs.
  std::atomic<size_t> bytes{0};
  std::thread t;
  explicit Drain(int fd) : t([this, fd] {
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes += size_t(n);
  }) {}
  void join() { t.join(); }
};

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The time includes starting the process and ends when cat exits, not when the drain has read the
// last byte. Returns -1 if cat can't be started.
double run_cat(const std::string& file, int out_fd) {
  auto t0 = Clock::now();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  const char* argv[] = {"cat", file.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "cat", &fa, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  return seconds_since(t0);
}

void feed(machine::Machine& m, const std::string& text, size_t chunk) {
  for (size_t at = 0; at < text.size(); at += chunk) {
    size_t n = std::min(chunk, text.size() - at);
    m.kernel().console().write(reinterpret_cast<const uint8_t*>(text.data()) + at, int(n));
  }
}

// A ratio above 1 means slower than cat. MB here is a million bytes: 1048576 bytes in 10 ms show
// as 104.9 MB/s.
void report(const char* what, size_t bytes, double s, double cat_s, size_t sent) {
  printf("%-34s %8.2f ms %9.1f MB/s  (cat %6.2f ms, ratio %5.1fx)  %zu bytes out\n", what,
         s * 1e3, double(bytes) / s / 1e6, cat_s * 1e3, s / cat_s, sent);
}

}  // namespace

int main() {
  const size_t kBytes = 1 << 20;
  std::string text = sample_text(kBytes);
  char path[] = "/tmp/tessera-bench-XXXXXX";
  int fd = mkstemp(path);
  if (write(fd, text.data(), text.size()) != ssize_t(text.size())) return 1;
  close(fd);

  for (size_t chunk : {size_t(72), size_t(4096)}) {
    printf("-- writes of %zu bytes\n", chunk);
    {  // stream front end into a pipe
      int p[2];
      if (pipe(p) != 0) return 1;
      Drain drain(p[0]);
      double s;
      {
        machine::Machine m;
        // poll() skips a negative descriptor, so this front end simply never has input.
        machine::StreamFrontend fe(m, -1, p[1], false);
        m.pc().set_frontend(&fe);
        auto t0 = Clock::now();
        feed(m, text, chunk);
        fe.flush();
        s = seconds_since(t0);
        m.pc().set_frontend(nullptr);
      }
      // The drain's read returns 0 only once the writing end is closed; joining before that would
      // hang.
      close(p[1]);
      drain.join();
      int q[2];
      if (pipe(q) != 0) return 1;
      Drain cat_drain(q[0]);
      double cat_s = run_cat(path, q[1]);
      close(q[1]);
      cat_drain.join();
      report("stream front end -> pipe", kBytes, s, cat_s, drain.bytes);
    }
    {  // terminal renderer into a pseudo-terminal
      int master, slave;
      // The size has to be set before the front end is made, since its constructor asks the
      // terminal for it.
      struct winsize ws {};
      ws.ws_col = 80;
      ws.ws_row = 25;
      if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return 1;
      Drain drain(master);
      double s;
      {
        machine::Machine m;
        machine::TerminalFrontend fe(m, slave, slave);
        m.pc().set_frontend(&fe);
        fe.start();
        auto t0 = Clock::now();
        feed(m, text, chunk);
        fe.refresh();
        s = seconds_since(t0);
        fe.stop();
        m.pc().set_frontend(nullptr);
      }
      // The slave side must stay open for cat, so there is no end of data to wait for. The pause
      // gives the drain time to catch up, and the count is taken before cat adds its own bytes to
      // it.
      usleep(100000);
      size_t sent = drain.bytes;
      double cat_s = run_cat(path, slave);
      usleep(100000);
      // With the last slave descriptor closed the read on the master side fails, which ends the
      // drain.
      close(slave);
      drain.join();
      report("terminal renderer -> pty", kBytes, s, cat_s, sent);
    }
  }
  unlink(path);
  return 0;
}
