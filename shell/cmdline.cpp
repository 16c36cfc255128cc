#include "shell/cmdline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rtl/assert.h"
#include "shell/heap_string.h"
#include "shell/messages.h"

namespace {

// Without this, bytes from 80h up would be negative where char is signed.
inline int uc(char c) { return static_cast<unsigned char>(c); }
inline int ascii_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// One option word scanned in place; `cut` is where the name was terminated
// and `saved` the byte that stood there, so that a kept word can be put back.
struct ScannedOption {
  int status = 0;
  char* cut = nullptr;
  char saved = 0;
};

// Works through the word as sign, name, sign, value. For "/MSG+:x" the name ends at ':' and the
// value is "x"; the '+' before the ':' sets the sign and moves the cut back, so the callback sees
// "MSG", sign 1 and "x".
ScannedOption scan_option(option_callback cb, int arg, char* word) {
  ScannedOption r;
  if (word[0] != '/') {
    r.status = -1;
    return r;
  }
  if (word[1] == 0) return r;  // a lone slash is ignored
  char* p = word + 1;
  int sign = 0;
  if (*p == '+' || *p == '-') sign = *p++ == '+' ? 1 : -1;
  int first = ascii_upper(uc(*p));
  // Also ensures that the name has at least one character that is no sign, so stepping back over a
  // trailing sign below cannot empty it.
  if (first < 0x20 || first > 0x7E || strchr("-+=:", first)) {
    err_ill_formed_option(word);
    r.status = 1;
    return r;
  }
  char* value = nullptr;
  char* end = p + strcspn(p, "=:");
  if (*end) value = end + 1;
  if (end[-1] == '+' || end[-1] == '-') {
    sign = end[-1] == '+' ? 1 : -1;
    --end;
  }
  // Recorded before the NUL goes in; one byte is enough, because nothing else in the word is
  // overwritten.
  r.cut = end;
  r.saved = *end;
  *end = 0;
  if (!cb) {
    err_invalid_switch(p);
    r.status = 1;
    return r;
  }
  // The name is already cut here, so "/Y-" and "/Y:1" still count as one letter, while "/low"
  // gives 0.
  int letter = p[1] == 0 ? ascii_upper(uc(p[0])) : 0;
  r.status = cb(p, letter, sign, value, arg);
  return r;
}

// A template so that the char* and const char* versions share one body. A slash ends a word unless
// it is among the leading ones, which is how "dir/w" becomes two words.
template <typename Char>
Char* word_end_of(Char* s) {
  bool option = *s == '/';
  if (option)
    while (*s == '/') ++s;
  char quote = 0;
  for (;; ++s) {
    int c = uc(*s);
    if (c == 0) break;
    if (quote) {
      if (c == quote) quote = 0;
      else if (is_quote(c)) quote = char(c);
      continue;
    }
    if (is_blank(c) || is_control(c) || c == '/') break;
    // Options may carry lists: "/d:x,y" stays one word, while "a,b" ends at the comma.
    if (!option && (c == ',' || c == ';')) break;
    if (is_quote(c)) quote = char(c);
  }
  return s;
}

template <typename Char>
Char* skip_separators_of(Char* s) {
  while (*s && (is_blank(uc(*s)) || is_control(uc(*s)) || *s == ',' || *s == ';')) ++s;
  return s;
}

}  // namespace

// --- text routines -------------------------------------------------------

char* skip_blanks(char* s) {
  while (is_blank(uc(*s))) ++s;
  return s;
}

// Casting const away is harmless because the shared body only reads.
const char* skip_blanks(const char* s) { return skip_blanks(const_cast<char*>(s)); }

void cut_trailing_blanks(char* s) {
  char* end = s + strlen(s);
  while (end > s && is_blank(uc(end[-1]))) --end;
  *end = 0;
}

// The result may point past s, so a heap buffer must be freed through its original pointer.
char* strip_line(char* s) {
  cut_trailing_blanks(s);
  return skip_blanks(s);
}

char* skip_to(char* s, const char* stop) {
  // A null or empty stop gives length 0 and never matches, leaving only blanks and the end to stop
  // the scan.
  size_t stop_len = stop ? strlen(stop) : 0;
  char quote = 0;
  for (; *s; ++s) {
    if (quote) {
      if (*s == quote) quote = 0;
      continue;
    }
    if (is_blank(uc(*s))) break;
    if (stop_len && strncmp(s, stop, stop_len) == 0) break;
    if (is_quote(uc(*s))) quote = *s;
  }
  return s;
}

// *sp moves only on a match, so a caller can try one keyword after another at the same position.
int match_word(char** sp, const char* word, int len) {
  RTL_ASSERT(sp && *sp && word && len >= 1);
  char* s = *sp;
  for (int i = 0; i < len; ++i)
    if (s[i] == 0 || ascii_upper(uc(s[i])) != ascii_upper(uc(word[i]))) return 0;
  if (s[len] != 0 && !is_blank(uc(s[len]))) return 0;
  *sp = skip_blanks(s + len);
  return 1;
}

char* word_end(char* s) { return word_end_of(s); }
const char* word_end(const char* s) { return word_end_of(s); }

char* skip_separators(char* s) { return skip_separators_of(s); }
const char* skip_separators(const char* s) { return skip_separators_of(s); }

char* copy_unquoted(const char* start, const char* end) {
  RTL_ASSERT(start && end >= start);
  // Removing quotes can only shorten the text, so the range's length plus the NUL is enough.
  char* out = static_cast<char*>(malloc(size_t(end - start) + 1));
  if (!out) return nullptr;
  char* o = out;
  const char* s = start;
  for (;;) {
    const char* q = s;
    while (q < end && !is_quote(uc(*q))) ++q;
    if (q == end) break;
    memcpy(o, s, size_t(q - s));
    o += q - s;
    const char* close = q + 1;
    while (close < end && *close != *q) ++close;
    if (close == end) {  // unmatched: drop the opening quote alone
      s = q + 1;
      break;
    }
    // What lies between a pair is copied untouched, including quotes of the other kinds: "'" in
    // double quotes yields a single '.
    memcpy(o, q + 1, size_t(close - q - 1));
    o += close - q - 1;
    s = close + 1;
  }
  memcpy(o, s, size_t(end - s));
  o[end - s] = 0;
  return out;
}

// --- argument vectors ------------------------------------------------------

char** split_args(const char* line, int* argc) {
  // The vector starts as one null slot, so it is terminated even when the line is null or has no
  // words.
  char** argv = static_cast<char**>(malloc(sizeof(char*)));
  if (!argv) return nullptr;
  argv[0] = nullptr;
  int n = 0;
  if (line) {
    for (const char* s = skip_separators(line); *s; s = skip_separators(s))
      if (append_arg(&argv, &n, s, &s)) return nullptr;
  }
  *argc = n;
  return argv;
}

int append_arg(char*** argv, int* argc, const char* start, const char** end) {
  RTL_ASSERT(argv && *argv && argc && start && end);
  const char* e = word_end(start);
  *end = e;
  char* word = copy_unquoted(start, e);
  // Two more than the old count: one slot for the new word, one for the closing null.
  char** grown = word ? static_cast<char**>(realloc(*argv, sizeof(char*) * size_t(*argc + 2)))
                      : nullptr;
  if (!grown) {
    free(word);
    free_args(*argv);
    *argv = nullptr;
    return 1;
  }
  grown[(*argc)++] = word;
  grown[*argc] = nullptr;
  *argv = grown;
  return 0;
}

void free_args(char** argv) {
  if (!argv) return;
  for (char** p = argv; *p; ++p) free(*p);
  free(argv);
}

// --- options ---------------------------------------------------------------

int read_one_option(option_callback cb, int arg, char* word) {
  return scan_option(cb, arg, word).status;
}

// *line advances only past an option that was accepted or kept. At the end the result is the
// status of the last option scanned, so it can be OPT_KEEP.
int read_leading_options(char** line, option_callback cb, int arg) {
  RTL_ASSERT(line && *line);
  int status = 0;
  for (;;) {
    char* s = skip_separators(*line);
    *line = s;
    if (!*s) return status;
    char* e = word_end(s);
    HeapString word = heap_string(copy_unquoted(s, e));
    if (!word) {
      err_out_of_memory();
      return ST_NO_MEMORY;
    }
    // Tested after the quotes are gone, so a quoted "/x" counts as an option too.
    if (word.get()[0] != '/') return status;
    status = read_one_option(cb, arg, word.get());
    word.reset();
    if (status != 0 && status != OPT_KEEP) return status;
    *line = e;
  }
}

// *argc is updated on both ways out, so the vector and its count agree even when an option ends
// the scan early. The caller still owns the vector then.
int read_all_options(option_callback cb, int arg, char** argv, int* argc, int* optcnt) {
  RTL_ASSERT(argv && argc && optcnt);
  int n = *argc, i = 0, result = 0;
  *optcnt = 0;
  while (i < n) {
    char* word = argv[i];
    if (word[0] == '/') {
      ScannedOption r = scan_option(cb, arg, word);
      if (r.status == 0) {
        // Out of the vector at once (its null moves too), so that the vector
        // stays whole when a later option's message unwinds past it.
        memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(n - i));
        --n;
        free(word);
        ++*optcnt;
        continue;
      }
      if (r.cut) *r.cut = r.saved;  // the word stays as it was written
      if (r.status != OPT_KEEP) {
        result = r.status;
        break;
      }
    }
    ++i;
  }
  *argc = n;
  return result;
}

char** parse_command_args(const char* line, option_callback cb, int arg, int* argc,
                          int* optcnt) {
  ArgList argv(split_args(line, argc));
  if (!argv) {
    err_out_of_memory();
    return nullptr;
  }
  // On any nonzero result, OPT_STOP included, argv's destructor frees the vector.
  if (read_all_options(cb, arg, argv.get(), argc, optcnt)) return nullptr;
  return argv.release();
}

int optval_bool(const char* optstr, int sign, const char* value, int* flag) {
  RTL_ASSERT(optstr && flag);
  if (value) {
    err_option_no_arg_allowed(optstr);
    return ST_FAILED;
  }
  if (sign > 0) *flag = 1;
  else if (sign < 0) *flag = 0;
  else *flag = *flag == 0;
  return ST_OK;
}

int optval_number(const char* optstr, int sign, const char* value, unsigned* number) {
  RTL_ASSERT(optstr && number);
  if (!value || !*value) {
    err_option_arg_required(optstr);
    return ST_FAILED;
  }
  uint16_t n = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') {
      err_invalid_number(optstr);
      return ST_FAILED;
    }
    n = uint16_t(n * 10 + (*p - '0'));
  }
  *number = n;
  return ST_OK;
}

int optval_string(const char* optstr, int sign, const char* value, char** str) {
  RTL_ASSERT(optstr && str);
  if (!value) {
    err_option_arg_required(optstr);
    return ST_FAILED;
  }
  char* copy = strdup(value);
  if (!copy) {
    err_out_of_memory();
    return ST_NO_MEMORY;
  }
  free(*str);
  *str = copy;
  return ST_OK;
}
