// Moved to testing/kernel_calls.h; this header goes once nothing includes it.
#pragma once
#include "testing/kernel_calls.h"
namespace machine::testing {
using tessera_testing::Dos;
}  // namespace machine::testing
