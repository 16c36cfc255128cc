#include "shell/shell.h"

ShellGlobals shell_globals;
