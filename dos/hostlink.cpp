/*
 * Asks the attached machine whether its input has ended or its power is off; with none attached,
 * both are true.
 */
#include "dos/hostlink.h"

#include "dos/machine_link.h"
#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/machine.h"

bool host_input_ended() {
  machine::Machine* m = dos::attached_machine();
  return !m || m->powered_off() || m->kernel().console().input_ended();
}

bool host_powered_off() {
  machine::Machine* m = dos::attached_machine();
  return !m || m->powered_off();
}
