#include "machine/base.h"
