#include "dos/hostlink.h"

#include "dos/machine_link.h"
#include "machine/bios/pc.h"
#include "machine/machine.h"

bool host_input_ended() {
  machine::Machine* m = dos::attached_machine();
  return !m || m->powered_off() || m->pc().con_input_eof();
}

bool host_powered_off() {
  machine::Machine* m = dos::attached_machine();
  return !m || m->powered_off();
}
