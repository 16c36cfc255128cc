// Moved to testing/fs_fixture.h; this header goes once nothing includes it.
#pragma once
#include "testing/fs_fixture.h"
namespace machine {
using tessera_testing::FsFixture;
}  // namespace machine
