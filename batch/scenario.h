// Moved to testing/scenario.h; this header goes once nothing includes it.
#pragma once
#include "testing/scenario.h"
namespace batch_scenario {
using tessera_testing::crlf;
using tessera_testing::Drive;
}  // namespace batch_scenario
