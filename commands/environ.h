// The environ module: the environment as the rest of the shell sees it, plus
// the SET and PATH commands (builtin::set, builtin::path).
//
// Results are 16-bit statuses: 0 done, or one of these.
#pragma once
#include "dos/envblock.h"

enum : int {
  ENV_FULL = -1,       // no room
  ENV_NOT_FOUND = -2,  // the variable to remove does not exist
  ENV_NONE = -4,       // there is no environment
};

// The module's state, kept in one struct so that a secondary shell can run
// with a fresh set.
struct EnvironState {
  char* last_value = nullptr;  // what env_get returned last
  char path_name[5] = "PATH";  // takes the stored spelling once PATH shows it
  int set_c = 0;               // SET /C: keep the name as typed
};
extern EnvironState environ_state;

// The value of a variable, looked up without regard to letter case; null when
// it is absent, stored twice with exactly these letters, or memory ran out.
// `name` takes the stored spelling. The copy stays valid until the next call.
char* env_get(char* name);
// Sets name to value; a null value removes the variable.
int env_assign(const char* name, const char* value);
// env_assign with an empty value meaning removal.
int env_set(const char* name, const char* value);
// "NAME=value": the name takes the stored spelling, or upper case for a new
// variable. -1 when the string holds no '='.
int env_put(char* s);
