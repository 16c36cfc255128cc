#include "dos/search.h"

#include <cstdlib>
#include <cstring>

#include "dos/dosapi.h"
#include "dos/envblock.h"
#include "dos/filelib.h"
#include "rtl/assert.h"

SearchState search_state;

namespace {

constexpr char kDefaultExtensions[] = "COM.EXE.BAT";

// Whether one element of the path is exactly ".".
bool path_has_dot(const char* path) {
  for (const char* p = path;;) {
    size_t n = strcspn(p, ";");
    if (n == 1 && *p == '.') return true;
    if (!p[n]) return false;
    p += n + 1;
  }
}

char* search_path(const char* name, const char* ext, char* extensions, char* path) {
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
  free(search_state.last_found);
  search_state.last_found = path_search(word, nullptr, nullptr);
  return search_state.last_found;
}

char* path_search(const char* word, const char* path, const char* extensions) {
  if (!word || !*word) return nullptr;
  char *drive, *dir, *name, *ext;
  char *path_copy = nullptr, *ext_copy = nullptr, *result = nullptr;
  tok_state saved;
  tok_save(&saved);
  bool ok = path_split(word, &drive, &dir, &name, &ext) && name;  // "C:" names no file
  if (ok && !drive && !dir) {
    path_copy = path ? strdup(path) : env_dup_value(0, "PATH");
    ok = !path || path_copy;
  }
  if (ok) {
    const char* list = ext ? "" : extensions ? extensions : kDefaultExtensions;
    if (*list == '.') ++list;
    ok = (ext_copy = strdup(list)) != nullptr;
  }
  if (ok && path_copy && *path_copy) {
    result = search_path(name, ext, ext_copy, path_copy);
  } else if (ok) {
    char* where = path_merge(nullptr, drive, dir, nullptr, nullptr);
    char* full = where ? path_expand(where) : nullptr;
    if (full) result = try_extensions(name, ext, ext_copy, full);
    free(where);
    free(full);
  }
  free(drive);
  free(dir);
  free(name);
  free(ext);
  free(path_copy);
  free(ext_copy);
  tok_restore(&saved);
  return result;
}

char* try_extensions(const char* name, const char* ext, char* extensions, const char* dir) {
  if (ext || !extensions || !*extensions) return try_file(dir, name, ext);
  tok_state saved;
  tok_save(&saved);
  char* hit = nullptr;
  for (char* e = tok_next(extensions, "."); e; e = tok_next(nullptr, ".")) {
    if ((hit = try_file(dir, name, e))) {
      tok_next(nullptr, nullptr);
      break;
    }
  }
  tok_restore(&saved);
  return hit;
}

char* try_file(const char* dir, const char* name, const char* ext) {
  RTL_ASSERT(name);
  char* pattern = path_merge(nullptr, nullptr, dir, name, ext);
  if (!pattern) return nullptr;
  char* found = find_file_name(pattern);
  free(pattern);
  if (!found) return nullptr;
  char* result = path_merge(nullptr, nullptr, dir, found, nullptr);
  free(found);
  return result;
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
  char* end = start + strcspn(start, separators);
  t.pos = end;
  t.saved = *end;
  *end = 0;
  return start;
}

void tok_save(tok_state* state) { *state = search_state.tok; }
void tok_restore(const tok_state* state) { search_state.tok = *state; }
