// Splitting a command line into pipe stages and redirections.
#include "shell/redir.h"

#include <cstdlib>
#include <cstring>

#include "rtl/io.h"
#include "shell/cmdline.h"
#include "shell/messages.h"

int is_redirection_char(int c) { return c == '<' || c == '>' || c == '|'; }

namespace {

// Stores a heap copy of [start, end) in *slot, freeing what was there.
bool store_name(char** slot, const char* start, const char* end) {
  size_t n = size_t(end - start);
  char* name = static_cast<char*>(malloc(n + 1));
  if (!name) return false;
  memcpy(name, start, n);
  name[n] = 0;
  free(*slot);
  *slot = name;
  return true;
}

bool ends_name(char c) { return !c || is_blank((unsigned char)c) || is_redirection_char(c); }

}  // namespace

int split_redirections(char* s, char** ifn, char** ofn, unsigned* ofatt) {
  char* in = s;
  char* out = s;
  int stages = 1;
  for (;;) {
    char c = *in++;
    *out++ = c;
    if (!c) return stages;
    if (c == '"' || c == '\'') {
      // Quoted text is copied as it stands.
      while (*in && *in != c) *out++ = *in++;
      if (*in) *out++ = *in++;
    } else if (c == '|') {
      out[-1] = 0;
      ++stages;
    } else if (c == '<' || c == '>') {
      --out;
      if (c == '>' && *in == '>') {
        *ofatt = rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_APPEND | rtl::OF_TEXT;
        ++in;
      }
      while (is_blank((unsigned char)*in)) ++in;
      const char* name = in;
      while (!ends_name(*in)) ++in;
      if (!store_name(c == '<' ? ifn : ofn, name, in)) {
        err_out_of_memory();
        return -1;
      }
    }
  }
}
