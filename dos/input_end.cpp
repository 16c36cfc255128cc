#include "dos/input_end.h"

#include "dos/dosapi.h"
#include "dos/hostlink.h"

bool std_input_ended() {
  int info = dos_ioctl_info(0);
  if (info >= 0 && !(info & DEVINFO_DEVICE)) return dos_input_ready(0) != 1;
  // Behind a device other than the console (AUX, CLOCK$ after CTTY) nobody
  // types on this machine: with nothing ready there, nothing will come.
  if (info >= 0 && !(info & DEVINFO_CON_IN) && dos_input_ready(0) != 1) return true;
  return host_input_ended();
}
