// The Ctrl-C handler: a Ctrl-C while the shell itself runs only raises
// break_seen for the shell's own break checks; a running program is ended.
#include "dos/dosapi.h"
#include "dos/handlers.h"
#include "dos/int86.h"

void break_handler(dos::Regs& r) {
  if (dos_get_psp() == dos::shell_psp()) {
    break_seen = 1;
    r.flags &= uint16_t(~dos::FLAG_CARRY);
  } else {
    r.flags |= dos::FLAG_CARRY;
  }
}

void install_break_handler() {
  dos::FarPtr entry = dos::native_stub(break_handler);
  dos_set_vector(0x23, entry.seg, entry.off);
}
