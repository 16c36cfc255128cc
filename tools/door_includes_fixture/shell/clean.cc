#include <vector>

#include "dos/int86.h"
