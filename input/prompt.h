// The command prompt, drawn from the PROMPT variable ("$P$G" by default).
#pragma once

void show_prompt();
