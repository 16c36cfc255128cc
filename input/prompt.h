// The command prompt, drawn from the PROMPT variable ("$P$G" by default),
// and the PROMPT command (builtin::prompt).
#pragma once

void show_prompt();
