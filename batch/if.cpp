// IF: tests a condition and runs the rest of the line when it holds.
#include <cstdint>
#include <cstring>

#include "dos/dosapi.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/shell.h"

namespace {

int ascii_upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool same_text(const char* a, const char* b) {
  if (std::strlen(a) != std::strlen(b)) return false;
  for (; *a; ++a, ++b)
    if (ascii_upper(uint8_t(*a)) != ascii_upper(uint8_t(*b))) return false;
  return true;
}

// EXIST name: a normal file matches the name (wildcards allowed).
bool exist_test(char* text, char** command) {
  char* end = word_end(text);
  *command = *end ? end + 1 : end;
  *end = 0;
  DosFind f;
  return dos_findfirst(text, 0, &f) == 0;
}

// ERRORLEVEL n: false with *error set on a malformed number.
bool errorlevel_test(char* text, char** command, const char** error) {
  if (*text < '0' || *text > '9') {
    *error = "IF ERRORLEVEL: missing number";
    return false;
  }
  uint16_t n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) n = uint16_t(n * 10 + (*text - '0'));
  if (*text && !is_blank(uint8_t(*text))) {
    *error = "IF ERRORLEVEL: invalid number";
    return false;
  }
  *command = text;
  return int16_t(last_exit_code) >= int16_t(n);
}

// string1==string2; false with *syntax set when "==" is missing.
bool compare_test(char* text, char** command, bool* syntax) {
  char* stop = skip_to(text, "==");
  char* eq = skip_blanks(stop);
  if (eq[0] != '=' || eq[1] != '=') {
    *syntax = true;
    return false;
  }
  *stop = 0;
  cut_trailing_blanks(text);
  char* second = skip_blanks(eq + 2);
  char* end = skip_to(second, nullptr);
  *command = *end ? end + 1 : end;
  *end = 0;
  return same_text(text, second);
}

}  // namespace

namespace builtin {

int if_(char* args) {
  char* p = args;
  bool negate = match_word(&p, "not", 3);
  char* command = nullptr;
  const char* error = nullptr;
  bool syntax = false, holds;

  if (match_word(&p, "exist", 5)) {
    if (!*p) {
      err_syntax("IF EXIST: missing filename");
      return ST_OK;
    }
    holds = exist_test(p, &command);
  } else if (match_word(&p, "errorlevel", 10)) {
    holds = errorlevel_test(p, &command, &error);
  } else {
    holds = compare_test(p, &command, &syntax);
  }
  if (error || syntax) {
    err_syntax(error);
    return ST_OK;
  }
  if (holds == negate) return ST_OK;

  command = skip_blanks(command);
  if (!*command) {
    err_syntax("IF: missing command");
    return ST_OK;
  }
  // The line may be rewritten in place by alias expansion.
  char line[256];
  std::strncpy(line, command, sizeof line - 1);
  line[sizeof line - 1] = 0;
  parsecommandline(line);
  return ST_OK;
}

}  // namespace builtin
