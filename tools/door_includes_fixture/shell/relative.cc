#include "../machine/cpu/regs.h"
