// COPY's name helpers: destination names from wildcard patterns, and the
// same-file test that keeps a copy from overwriting its own source.
#pragma once
#include <cstddef>

// The name that pattern gives the found name: a pattern without wildcards
// is used as it stands; otherwise its name and extension are filled from
// the found name's (*.BAK turns README.TXT into README.BAK). A heap string,
// null when memory ran out.
char* dest_name_for(const char* pattern, const char* found);
// Fills one part (name or extension) of a pattern from the found part into
// out, which holds room bytes with the terminator.
void fill_wildcards(const char* pattern, const char* found, char* out, size_t room);
// 1 when both names are the same file by DOS's canonical names, 0 when they
// differ, -1 when either name has no canonical form.
int names_same_file(const char* a, const char* b);
