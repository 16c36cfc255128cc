#pragma once
#include "dos/test_machine.h"
