// Moved to testing/scenario.h; this header goes once nothing includes it.
#pragma once
#include "testing/scenario.h"
namespace file_scenario {
using tessera_testing::crlf;
using tessera_testing::Drives;
using tessera_testing::stamp;
}  // namespace file_scenario
