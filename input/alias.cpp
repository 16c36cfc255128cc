/*
 * Rewrites the first word of a command line from a linked list of definitions, pass after pass
 * until no unused one fits. An entry used on the line is stamped with the current generation, so a
 * new line needs only a new number. The list owns its entries and their strings; the ALIAS command
 * changes it through alias_set and alias_remove.
 */
#include "input/alias.h"

#include <cstdlib>
#include <cstring>

#include "dos/session_state.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"

AliasState alias_state;
SESSION_STATE(alias_state, [](AliasState&) { alias_clear(); });

namespace {

char* copy_lowered(const char* s) {
  char* c = strdup(s);
  if (c) lower_first_word(c);
  return c;
}

// Replaces the first name_len characters of line by subst; false (line
// emptied, message shown) when the result would not fit in limit bytes.
bool replace_head(char* line, size_t name_len, const char* subst, int limit) {
  size_t len = strlen(line), sub = strlen(subst);
  // For "ll x" with ll=dir /w this is 4 - 2 + 6 + 1 = 9: the eight characters of "dir /w x" and
  // the terminator.
  if (len - name_len + sub + 1 > size_t(limit)) {
    err_alias_line_too_long();
    line[0] = 0;
    return false;
  }
  // The tail moves first, with its terminator; a subst longer than the name would overwrite it.
  memmove(line + sub, line + name_len, len - name_len + 1);
  memcpy(line, subst, sub);
  return true;
}

bool applies(const alias_entry* e, const char* line) {
  size_t n = strlen(e->name);
  if (e->stamp == alias_state.generation || strncmp(line, e->name, n) != 0) return false;
  // The name must be the whole first word: "d" does not apply to "dir".
  return line[n] == 0 || is_blank((unsigned char)line[n]);
}

}  // namespace

void lower_first_word(char* s) {
  for (; *s && !is_blank((unsigned char)*s); ++s)
    if (*s >= 'A' && *s <= 'Z') *s = char(*s + ('a' - 'A'));
}

void alias_substitute(char* line, int limit) {
  AliasState& st = alias_state;
  // After 65535 the counter wraps to 0, the mark for never used. Old stamps are then cleared so
  // that none equals a number given out again.
  if (++st.generation == 0) {
    for (alias_entry* e = st.head; e; e = e->next) e->stamp = 0;
    st.generation = 1;
  }
  char* p = skip_blanks(line);
  if (*p == '*') {
    p = skip_blanks(p + 1);
    memmove(line, p, strlen(p) + 1);
    return;
  }
  lower_first_word(p);
  memmove(line, p, strlen(p) + 1);
  // Each alias expands at most once per line, which ends any recursion.
  for (bool again = st.head != nullptr; again;) {
    // With ll=dir /w and dir=dir /p, "ll" becomes "dir /w" and then "dir /p /w"; both are now
    // stamped, so the next pass changes nothing and ends the loop.
    again = false;
    for (alias_entry* e = st.head; e; e = e->next) {
      if (!applies(e, line)) continue;
      if (!replace_head(line, strlen(e->name), e->subst, limit)) return;
      e->stamp = st.generation;
      again = true;
    }
  }
}

int alias_set(const char* name, const char* subst) {
  char* s = copy_lowered(subst);
  if (!s) return -1;
  alias_entry** at = &alias_state.head;
  for (; *at && strcmp((*at)->name, name) > 0; at = &(*at)->next) {
  }
  if (*at && strcmp((*at)->name, name) == 0) {
    free((*at)->subst);
    (*at)->subst = s;
    return 0;
  }
  auto* e = static_cast<alias_entry*>(malloc(sizeof(alias_entry)));
  char* n = e ? strdup(name) : nullptr;
  if (!n) {
    free(e);
    free(s);
    return -1;
  }
  *e = {n, s, 0, *at};
  *at = e;
  return 0;
}

void alias_remove(const char* name) {
  for (alias_entry** at = &alias_state.head; *at; at = &(*at)->next) {
    if (strcmp((*at)->name, name) != 0) continue;
    alias_entry* gone = *at;
    *at = gone->next;
    // alias_clear passes this very string as name, so name must not be read from here on.
    free(gone->name);
    free(gone->subst);
    free(gone);
    return;
  }
}

void alias_clear() {
  while (alias_state.head) alias_remove(alias_state.head->name);
}

void alias_list() {
  for (alias_entry* e = alias_state.head; e; e = e->next) rtl::printf("%s=%s\n", e->name, e->subst);
}

int builtin::alias(char* args) {
  if (!*args) {
    alias_list();
    return ST_OK;
  }
  char* eq = strchr(args, '=');
  if (!eq) return -1;
  *eq = 0;
  lower_first_word(args);
  char* value = eq + 1;
  // "ls=" with nothing behind it removes ls.
  if (!*value) {
    alias_remove(args);
    return ST_OK;
  }
  return alias_set(args, strip_line(value));
}
