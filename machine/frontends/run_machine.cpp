#include "machine/frontends/run_machine.h"

#include <unistd.h>

#include <csignal>

#include "machine/bios/pc.h"
#include "machine/frontends/stream.h"
#include "machine/frontends/terminal.h"
#include "machine/machine.h"

namespace machine {

std::unique_ptr<Frontend> attach_frontend(Machine& m, const FrontendOptions& opt) {
  bool terminal = opt.kind == FrontendKind::Terminal ||
                  (opt.kind == FrontendKind::Auto && isatty(opt.in_fd) && isatty(opt.out_fd));
  std::unique_ptr<Frontend> fe;
  if (terminal) fe = std::make_unique<TerminalFrontend>(m, opt.in_fd, opt.out_fd);
  else fe = std::make_unique<StreamFrontend>(m, opt.in_fd, opt.out_fd, opt.raw_cp437, opt.keep_crlf);
  m.pc().set_frontend(fe.get());
  return fe;
}

namespace {

Machine* g_machine = nullptr;
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_off_status = 0;

// The first stop signal powers the machine off, which unwinds it at its next
// wait, key read or interrupt poll; a second one ends the process at once.
void on_stop_signal(int sig) {
  if (g_stop_signal) {
    terminal_emergency_restore();
    _exit(status_of_signal(sig));
  }
  g_stop_signal = sig;
  if (g_machine) power_off_with_status(*g_machine, status_of_signal(sig));
}

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A crash still leaves the terminal usable, then takes its normal course.
void on_crash_signal(int sig) {
  terminal_emergency_restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

template <size_t N>
void handle(const int (&sigs)[N], void (*fn)(int), struct sigaction (&old)[N]) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < N; ++i) sigaction(sigs[i], &sa, &old[i]);
}

template <size_t N>
void unhandle(const int (&sigs)[N], struct sigaction (&old)[N]) {
  for (size_t i = 0; i < N; ++i) sigaction(sigs[i], &old[i], nullptr);
}

}  // namespace

void power_off_with_status(Machine& m, int status) {
  if (!g_off_status) g_off_status = status;
  m.power_off();
}

int run_machine(Machine& m, Frontend& fe, const std::function<int()>& body) {
  g_machine = &m;
  g_stop_signal = 0;
  g_off_status = 0;
  struct sigaction old_stop[3], old_crash[5];
  handle(kStopSignals, on_stop_signal, old_stop);
  handle(kCrashSignals, on_crash_signal, old_crash);
  fe.start();

  int status = 0;
  try {
    status = body();
  } catch (const PowerOff&) {
  }
  fe.refresh();
  fe.stop();

  unhandle(kCrashSignals, old_crash);
  unhandle(kStopSignals, old_stop);
  g_machine = nullptr;
  // However the shell ended after it, a power-off with a reason reports it,
  // also one that a signal made while the shell was ending.
  if (m.powered_off() && g_off_status) status = g_off_status;
  return status;
}

}  // namespace machine
