/*
 * Looks up and changes environment variables through the block routines, and runs SET and PATH on
 * top of them. Changes pass down to env_assign, which turns the block's result codes into statuses
 * with 0 for success; on the way, env_set makes an empty value a removal and env_put settles the
 * spelling of the name. Lookups share one owned copy in environ_state, so a later lookup frees the
 * earlier result.
 */
#include "commands/environ.h"

#include <cstdlib>
#include <cstring>

#include "dos/int86.h"
#include "dos/session_state.h"
#include "rtl/assert.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"

EnvironState environ_state;
SESSION_STATE(environ_state, [](EnvironState& s) { free(s.last_value); });

namespace {

int set_option(char* optstr, int letter, int sign, char* value, int) {
  if (letter == 'C') return optval_bool(optstr, sign, value, &environ_state.set_c);
  err_invalid_switch(optstr);
  return ST_FAILED;
}

// Writes one NAME=value string and a line feed, straight from the block.
int list_entry(void*, uint16_t seg, uint16_t off) {
  char chunk[256];
  // A chunk without a terminator means the string goes on: 300 characters are written as 256 and
  // then 44.
  for (;;) {
    dos::far_read(seg, off, chunk, sizeof chunk);
    size_t n = strnlen(chunk, sizeof chunk);
    rtl::fwrite(chunk, 1, n, rtl::std_out);
    if (n < sizeof chunk) break;
    off = uint16_t(off + n);
  }
  rtl::fputc('\n', rtl::std_out);
  return 0;
}

void ascii_upper(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}

}  // namespace

char* env_get(char* name) {
  if (env_match_unusable(env_match(0, name))) return nullptr;
  free(environ_state.last_value);
  // Cleared before the new copy is made, so the state does not hold a freed pointer meanwhile.
  environ_state.last_value = nullptr;
  environ_state.last_value = env_dup_value(0, name);
  return environ_state.last_value;
}

int env_assign(const char* name, const char* value) {
  switch (int r = env_update(0, name, value)) {
    case ENV_U_NO_ROOM: return ENV_FULL;
    case ENV_U_REPLACED:
    case ENV_U_APPENDED: return 0;
    case ENV_U_NOT_FOUND: return ENV_NOT_FOUND;
    case ENV_U_NO_ENV: return ENV_NONE;
    default: return -r;  // a null name: 1
  }
}

int env_set(const char* name, const char* value) {
  return env_assign(name, value && *value ? value : nullptr);
}

int env_put(char* s) {
  RTL_ASSERT(s);
  char* eq = strchr(s, '=');
  if (!eq) return -1;
  *eq = 0;
  // A usable match has already put the stored spelling into s. The caller's buffer keeps the
  // changed name; only the '=' is put back.
  if (env_match_unusable(env_match(0, s))) ascii_upper(s);
  int r = env_set(s, eq + 1);
  *eq = '=';
  return r;
}

int builtin::set(char* args) {
  char* p = args ? args : const_cast<char*>("");
  environ_state.set_c = 0;
  if (read_leading_options(&p, set_option, 0)) return ST_FAILED;
  if (!*p) {
    env_for_each(0, list_entry, nullptr);
    return ST_OK;
  }
  // A blank separates as well as '=', so "SET FOO BAR" stores FOO=BAR.
  char* sep = p + strcspn(p, "= \t\n\v\f\r");
  if (!*sep) {
    err_syntax(nullptr);
    return ST_FAILED;
  }
  char kept = *sep;
  int status;
  // With /C the name skips env_put and so is neither matched nor put in upper case.
  if (environ_state.set_c) {
    *sep = 0;
    status = env_set(p, sep + 1);
    *sep = kept;
  } else {
    *sep = '=';
    status = env_put(p);
  }
  // Cuts the text after the name, so that the message shows the name alone.
  if (status) {
    *sep = 0;
    err_env_status(status, p);
    return ST_FAILED;
  }
  return ST_OK;
}

int builtin::path(char* args) {
  char* name = environ_state.path_name;
  if (!args || !*args) {
    char* value = env_get(name);
    rtl::printf("PATH=%s\n", value ? value : "(null)");
    return ST_OK;
  }
  char* value = args;
  // "PATH =" with nothing behind it leaves an empty value, which removes the variable.
  if (*value == '=') value = skip_blanks(value + 1);
  return env_set(name, value);
}
