// term_demo: the PC's console under the front end that suits the standard
// handles, echoing keys, so the terminal drawing can be tried by hand and
// by the tmux test. Keys: text echoes, Enter starts a line, extended keys
// show "[scan]", Ctrl-A draws "RRR" white on red, Ctrl-W shows the screen
// size ("80x25"), Q ends, Ctrl-] powers off.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/bios/pc.h"
#include "machine/frontends/run_machine.h"
#include "machine/machine.h"

using machine::Regs;

namespace {

machine::Machine* g_m;

uint8_t call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
  g_m->interrupt(n, r);
  return r.al();
}

void say(const char* s) { g_m->kernel().console().write(reinterpret_cast<const uint8_t*>(s), int(strlen(s))); }

int echo_keys() {
  say("Tessera terminal check\r\n");
  for (;;) {
    uint8_t c = call(0x21, 0x0700);
    char text[16];
    if (c == 0) {
      snprintf(text, sizeof text, "[%02X]", call(0x21, 0x0700));
      say(text);
    } else if (c == '\r') {
      say("\r\n");
    } else if (c == 0x08) {
      say("\b \b");
    } else if (c == 0x01) {
      Regs r;
      r.ax = 0x0300;
      g_m->interrupt(0x10, r);
      call(0x10, 0x0952, 0x004F, 3);
      call(0x10, 0x0200, 0, 0, uint16_t(r.dx + 3));
    } else if (c == 0x17) {
      machine::Memory& mem = g_m->mem();
      snprintf(text, sizeof text, "%dx%d", mem.rw(0x40, 0x4A), mem.rb(0x40, 0x84) + 1);
      say(text);
    } else if (c == 'Q') {
      return 0;
    } else {
      text[0] = char(c), text[1] = 0;
      say(text);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--pidfile") == 0) std::ofstream(argv[2]) << getpid() << "\n";
  machine::Machine m;
  g_m = &m;
  auto fe = machine::attach_frontend(m, {});
  return machine::run_machine(m, *fe, echo_keys);
}
