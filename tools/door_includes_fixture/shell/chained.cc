#include "shell/helper.h"
