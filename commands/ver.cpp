// VER: the banner, the notice texts and the DOS and kernel versions.
#include "dos/dosapi.h"
#include "dos/session_state.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "commands/internal.h"

namespace {

struct VerFlags {
  int r = 0, w = 0, d = 0, c = 0;
};
VerFlags ver_flags;
SESSION_STATE(ver_flags);

// Records each switch in ver_flags for ver() to act on after parsing; an unknown letter is
// reported and returns ST_FAILED.
int ver_option(char* optstr, int letter, int sign, char* value, int) {
  switch (letter) {
    case 'R': return optval_bool(optstr, sign, value, &ver_flags.r);
    case 'W': return optval_bool(optstr, sign, value, &ver_flags.w);
    case 'D': return optval_bool(optstr, sign, value, &ver_flags.d);
    case 'C': return optval_bool(optstr, sign, value, &ver_flags.c);
    default:
      err_invalid_switch(optstr);
      return ST_FAILED;
  }
}

void show_dos_version() {
  const DosVersion v = dos_version();
  rtl::printf("DOS version %u.%u\n", unsigned(v.major), unsigned(v.minor));
  // The kernel line is printed only for OEM number FDh; a build of FFh selects the text without
  // exact numbers.
  if (v.oem != 0xFD) return;
  if (v.build == 0xFF) rtl::printf("Quillix kernel (build 1933 or prior)\n");
  else rtl::printf("Quillix kernel version %d.%d.%d\n", v.revision_major, v.revision_minor, v.build);
}

}  // namespace

namespace builtin {

int ver(char* args) {
  show_version_banner();
  // The flags outlive the call, so without this reset a switch from an earlier VER would still
  // take effect.
  ver_flags = {};
  int argc = 0, optcnt = 0;
  ArgList argv(parse_command_args(args, ver_option, 0, &argc, &optcnt));
  if (!argv) return ST_FAILED;
  if (optcnt == 0) {
    show_message(M82_VER_NOTICE);
    return ST_OK;
  }
  // Separate tests, so several switches can be combined; the texts come in this fixed order,
  // however the switches were typed.
  if (ver_flags.r) show_dos_version();
  if (ver_flags.w) show_message(M83_VER_WARRANTY);
  if (ver_flags.d) show_message(M84_VER_REDISTRIBUTION);
  if (ver_flags.c) show_message(M85_VER_CREDITS);
  return ST_OK;
}

}  // namespace builtin
