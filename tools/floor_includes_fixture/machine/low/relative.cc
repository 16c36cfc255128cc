#include "../top/ui.h"
