#include "machine/low/dev.h"
#include "machine/base.h"
