// Moved to testing/; this header goes once nothing includes it.
#pragma once
#include "testing/keys.h"
#include "testing/probe_frontend.h"
#include "testing/shell_machine.h"
namespace input_testing {
using tessera_testing::ProbeFrontend;
using tessera_testing::type_keys;
inline tessera_testing::ShellMachine::Options with_messages() {
  return tessera_testing::ShellMachine::with_messages();
}
}  // namespace input_testing
