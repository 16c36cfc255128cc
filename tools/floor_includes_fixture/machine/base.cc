#include "machine/top/ui.h"
#include "machine/low/dev.h"
