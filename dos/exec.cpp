// Program execution.
#include "dos/exec.h"

// Until the kernel can load programs a start fails as a bad format.
int exec(const char*, const char*, uint16_t) { return 11; }

int exec_raw(uint16_t, uint16_t, uint16_t, uint16_t) { return 11; }
