// Aliases: the first word of a command line replaced by its definition
// before the line is parsed, and the ALIAS command (builtin::alias).
#pragma once
#include <cstdint>

struct alias_entry {
  char* name;      // lower-case first word
  char* subst;     // substitution, its first word in lower case
  uint16_t stamp;  // generation of the expansion that used it last; 0 never
  alias_entry* next;
};

// The list (descending byte order of the names) and the generation counter,
// kept together so that a secondary shell can run with a fresh set.
struct AliasState {
  alias_entry* head = nullptr;
  uint16_t generation = 0;
};
extern AliasState alias_state;

// Expands line in place; the result with its terminator stays within limit
// bytes, else message 29 and the line is emptied. A leading '*' turns
// expansion off for the line.
void alias_substitute(char* line, int limit);
// Defines or redefines name; 0, or -1 when memory runs out (nothing changes).
int alias_set(const char* name, const char* subst);
// Removes the first entry named exactly name, if any.
void alias_remove(const char* name);
// "name=subst" for every entry, in list order.
void alias_list();
// Removes every alias.
void alias_clear();
// Lower-cases s up to its first white-space character.
void lower_first_word(char* s);
