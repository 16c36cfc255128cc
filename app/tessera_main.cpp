// Until the shell is in place: a smoke check that builds the machine and calls DOS.
#include <cstdio>

#include "machine/machine.h"

int main() {
  machine::Machine m;
  machine::Regs r;
  r.ax = 0x3000;
  m.interrupt(0x21, r);
  printf("Tessera machine up; INT 21h 30h -> AX=%04X carry=%d\n", r.ax, r.carry());
  return 0;
}
