// Moved to testing/shell_machine.h; this header goes once nothing includes it.
#pragma once
#include "testing/shell_machine.h"
