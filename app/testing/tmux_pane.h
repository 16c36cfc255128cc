// Moved to testing/tmux_pane.h; this header goes once nothing includes it.
#pragma once
#include "testing/tmux_pane.h"
