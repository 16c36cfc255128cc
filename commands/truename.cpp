// TRUENAME: DOS's canonical form of a name.
#include "dos/dosapi.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/messages.h"
#include "shell/status.h"

namespace builtin {

int truename(char* args) {
  char canonical[160];
  if (dos_canonical(*args ? args : ".", canonical, sizeof canonical) != 0) {
    show_message(M11_PATH_NOT_FOUND);
    return ST_FAILED;
  }
  rtl::printf("%s\n", canonical);
  return ST_OK;
}

}  // namespace builtin
