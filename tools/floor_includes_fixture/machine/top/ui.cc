#include "machine/low/dev.h"
#include "machine/top/ui.h"
