// The door: the one shell source that may see the machine.
#include "dos/int86.h"
#include "machine/machine.h"
