// Moved to testing/run_utility.h; this header goes once nothing includes it.
#pragma once
#include "testing/run_utility.h"
