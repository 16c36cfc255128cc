// Moved to testing/temp_dir.h; this header goes once nothing includes it.
#pragma once
#include "testing/temp_dir.h"
