// Aliases: the first word of a command line replaced by its definition.
#pragma once

// Expands line in place; the result stays below limit bytes.
void alias_substitute(char* line, int limit);
