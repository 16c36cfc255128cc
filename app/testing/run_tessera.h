// Moved to testing/run_tessera.h; this header goes once nothing includes it.
#pragma once
#include "testing/run_tessera.h"
