/*
 * Finds the file that a command word names by joining directories with extensions and asking DOS
 * for each candidate. A word with a drive or directory is looked for only there; a bare one goes
 * along the path list. The walk over directories and the inner one over extensions share the one
 * tokenizer state in search_state, so the inner walk saves it and puts it back. Both lists are
 * copied first, because tokens are cut in place.
 */
#include "dos/search.h"

#include <cstdlib>
#include <cstring>

#include "dos/dosapi.h"
#include "dos/envblock.h"
#include "dos/filelib.h"
#include "dos/session_state.h"
#include "rtl/assert.h"
#include "shell/heap_string.h"

SearchState search_state;
SESSION_STATE(search_state, [](SearchState& s) { free(s.last_found); });

namespace {

constexpr char kDefaultExtensions[] = "COM.EXE.BAT";

// Puts the scanner's state back when a search ends, by any way out.
struct TokGuard {
  tok_state saved;
  TokGuard() { tok_save(&saved); }
  ~TokGuard() { tok_restore(&saved); }
};

// Whether one element of the path is exactly ".".
bool path_has_dot(const char* path) {
  // An element counts only when it is one character long, so ".." and ".\BIN" do not match.
  for (const char* p = path;;) {
    size_t n = strcspn(p, ";");
    if (n == 1 && *p == '.') return true;
    if (!p[n]) return false;
    p += n + 1;
  }
}

char* search_path(const char* name, const char* ext, char* extensions, char* path) {
  // With "." in the list the current directory waits for its turn: in "C:\BIN;." it comes second.
  // Without it, the current directory is tried before the whole list.
  if (!path_has_dot(path))
    if (char* hit = try_extensions(name, ext, extensions, nullptr)) return hit;
  for (char* dir = tok_next(path, ";"); dir; dir = tok_next(nullptr, ";")) {
    if (char* hit = try_extensions(name, ext, extensions, dir)) {
      tok_next(nullptr, nullptr);
      return hit;
    }
  }
  return nullptr;
}

}  // namespace

char* find_which(const char* word) {
  // The search may unwind (an Abort, a power-off): the freed name goes first.
  free(search_state.last_found);
  // Null while the search runs, or an unwind would leave a pointer that the next call frees again.
  search_state.last_found = nullptr;
  search_state.last_found = path_search(word, nullptr, nullptr);
  return search_state.last_found;
}

char* path_search(const char* word, const char* path, const char* extensions) {
  if (!word || !*word) return nullptr;
  // Owned, and the scanner put back, also when an Abort answered to a
  // critical error on the way unwinds the search.
  TokGuard tok_guard;
  char *d = nullptr, *p = nullptr, *n = nullptr, *e = nullptr;
  bool ok = path_split(word, &d, &p, &n, &e);
  HeapString drive = heap_string(d), dir = heap_string(p), name = heap_string(n),
             ext = heap_string(e), path_copy = heap_string(nullptr), ext_copy = heap_string(nullptr);
  ok = ok && name;  // "C:" names no file
  if (ok && !drive && !dir) {
    path_copy.reset(path ? strdup(path) : env_dup_value(0, "PATH"));
    // A missing PATH is no failure; only a caller's path that could not be copied is.
    ok = !path || path_copy;
  }
  if (ok) {
    const char* list = ext ? "" : extensions ? extensions : kDefaultExtensions;
    // A leading dot would yield an empty first token, so ".COM.EXE" is walked as "COM.EXE".
    if (*list == '.') ++list;
    ext_copy.reset(strdup(list));
    ok = ext_copy != nullptr;
  }
  if (!ok) return nullptr;
  if (path_copy && *path_copy)
    return search_path(name.get(), ext.get(), ext_copy.get(), path_copy.get());
  HeapString where = heap_string(path_merge(nullptr, drive.get(), dir.get(), nullptr, nullptr));
  HeapString full = heap_string(where ? path_expand(where.get()) : nullptr);
  return full ? try_extensions(name.get(), ext.get(), ext_copy.get(), full.get()) : nullptr;
}

char* try_extensions(const char* name, const char* ext, char* extensions, const char* dir) {
  if (ext || !extensions || !*extensions) return try_file(dir, name, ext);
  TokGuard tok_guard;
  for (char* e = tok_next(extensions, "."); e; e = tok_next(nullptr, ".")) {
    if (char* hit = try_file(dir, name, e)) {
      // Puts back the dot that ended the token; after a hit on EXE the caller's list would
      // otherwise stay cut behind "COM.EXE".
      tok_next(nullptr, nullptr);
      return hit;
    }
  }
  return nullptr;
}

char* try_file(const char* dir, const char* name, const char* ext) {
  RTL_ASSERT(name);
  HeapString pattern = heap_string(path_merge(nullptr, nullptr, dir, name, ext));
  if (!pattern) return nullptr;
  HeapString found = heap_string(find_file_name(pattern.get()));
  if (!found) return nullptr;
  // The found name already carries its extension, so none is passed here.
  return path_merge(nullptr, nullptr, dir, found.get(), nullptr);
}

char* find_file_name(const char* pattern) {
  DosFind f;
  if (dos_findfirst(pattern, 0, &f) < 0) return nullptr;
  return strdup_n(f.name, sizeof f.name);
}

char* tok_next(char* string, const char* separators) {
  tok_state& t = search_state.tok;
  char* start = string;
  if (!start) {
    if (!t.pos) return nullptr;
    *t.pos = t.saved;
    if (t.saved == 0) {
      t.pos = nullptr;
      return nullptr;
    }
    start = t.pos + 1;
  }
  if (!separators || !*separators) {
    t.pos = nullptr;
    return start;
  }
  // For "A;B" the first call stores ';' and returns "A"; the next puts it back, stores the
  // terminator and returns "B"; the third returns null.
  char* end = start + strcspn(start, separators);
  t.pos = end;
  t.saved = *end;
  *end = 0;
  return start;
}

void tok_save(tok_state* state) { *state = search_state.tok; }
void tok_restore(const tok_state* state) { search_state.tok = *state; }
