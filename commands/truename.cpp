// TRUENAME: DOS's canonical form of a name.
#include "dos/dosapi.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/messages.h"

namespace builtin {

int truename(char* args) {
  char canonical[160];
  if (dos_canonical(*args ? args : ".", canonical, sizeof canonical) != 0) {
    show_message(M11_PATH_NOT_FOUND);
    return 1;
  }
  rtl::printf("%s\n", canonical);
  return 0;
}

}  // namespace builtin
