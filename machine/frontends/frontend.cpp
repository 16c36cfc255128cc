#include "machine/frontends/frontend.h"

#include <unistd.h>

#include <csignal>

#include "machine/bios/pc.h"
#include "machine/frontends/stream.h"
#include "machine/machine.h"

namespace machine {

void Frontend::wait_us(Machine& m, uint64_t us) { m.wait_us(us); }

std::unique_ptr<Frontend> attach_frontend(Machine& m, const FrontendOptions& opt) {
  std::unique_ptr<Frontend> fe =
      std::make_unique<StreamFrontend>(m, opt.in_fd, opt.out_fd, opt.raw_cp437);
  m.pc().set_frontend(fe.get());
  return fe;
}

namespace {

Machine* g_machine = nullptr;
volatile sig_atomic_t g_stop_signal = 0;

// The first stop signal powers the machine off, which unwinds it at its next
// wait, key read or interrupt poll; a second one ends the process at once.
void on_stop_signal(int sig) {
  if (g_stop_signal) _exit(128 + sig);
  g_stop_signal = sig;
  if (g_machine) g_machine->power_off();
}

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

int run_machine(Machine& m, Frontend& fe, const std::function<int()>& body) {
  g_machine = &m;
  g_stop_signal = 0;
  struct sigaction sa {}, old[3];
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &sa, &old[i]);

  int status = 0;
  try {
    status = body();
  } catch (const PowerOff&) {
    status = g_stop_signal ? 128 + g_stop_signal : 0;
  }
  fe.refresh();

  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &old[i], nullptr);
  g_machine = nullptr;
  return status;
}

}  // namespace machine
