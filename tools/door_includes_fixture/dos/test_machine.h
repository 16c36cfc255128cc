// A test helper that builds a machine.
#pragma once
#include "machine/machine.h"
