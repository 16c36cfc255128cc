#include "machine/low/dev.h"
