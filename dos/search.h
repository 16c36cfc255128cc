// Program search: the file that a command word names, trying COM, EXE and
// BAT in the current directory and along PATH.
//
// Results are malloc'd strings owned by the caller, except find_which's.
#pragma once

// The found file, kept by find_which until its next call; null when none.
char* find_which(const char* word);
// path null: the value of PATH; extensions null: "COM.EXE.BAT".
char* path_search(const char* word, const char* path, const char* extensions);
// The first hit in one directory (null: the current one).
char* try_extensions(const char* name, const char* ext, char* extensions, const char* dir);
// dir joined with the name as DOS reports it, when dir\name.ext exists.
char* try_file(const char* dir, const char* name, const char* ext);
// The name of the first normal file matching the pattern.
char* find_file_name(const char* pattern);

// The tokenizer: tok_next(string, separators) starts a walk over a writable
// string, tok_next(nullptr, separators) continues it; each token is cut out
// in place and the string is whole again when the walk ends or is stopped
// with tok_next(nullptr, nullptr). Empty tokens are returned.
struct tok_state {
  char* pos = nullptr;  // the separator the current token's end overwrote
  char saved = 0;
};
char* tok_next(char* string, const char* separators);
void tok_save(tok_state* state);
void tok_restore(const tok_state* state);

// The module's state, kept in one struct so that a secondary shell can run
// with a fresh set.
struct SearchState {
  tok_state tok;
  char* last_found = nullptr;  // find_which's result
};
extern SearchState search_state;
