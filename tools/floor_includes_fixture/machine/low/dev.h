#include "machine/top/ui.h"
