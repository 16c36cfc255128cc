// Aliases (first version: none are defined yet).
#include "input/alias.h"

void alias_substitute(char*, int) {}
