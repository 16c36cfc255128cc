/*
 * Turns the word before the cursor into a wildcard search, then either grows the word in place or
 * prints the names found. Both entry points cut the word out with find_word and draw names one at
 * a time from a local Matches object. The text is changed only after all matches have been
 * compared and the result is known to fit.
 */
#include "input/filecomp.h"

#include <cstring>

#include "dos/dosapi.h"
#include "rtl/stdio.h"
#include "shell/misc.h"

namespace {

constexpr size_t kAreaSize = 128;     // the directory part and the pattern
constexpr uint16_t kSearchAttr = ATTR_READONLY | ATTR_DIRECTORY | ATTR_ARCHIVE;
constexpr int kNamesPerRow = 5;

// The word before the cursor, its directory part and the search pattern.
struct Word {
  int start = 0;      // where the word begins in the text
  size_t dir_len = 0; // characters of the directory part
  char pattern[kAreaSize];
};

// False when the directory part or the pattern would not fit its area.
bool find_word(const char* text, int len, Word* w) {
  // Scans back from the last character to a space: "copy ab" gives start 5 and the pattern
  // "ab*.*", while a trailing space gives an empty word and "*.*".
  int pos = len > 0 ? len - 1 : 0;
  while (pos > 0 && text[pos] != ' ') --pos;
  w->start = text[pos] == ' ' ? pos + 1 : 0;
  const char* word = text + w->start;
  size_t word_len = size_t(len - w->start);
  for (size_t i = 0; i < word_len; ++i)
    if (word[i] == '\\' || word[i] == ':') w->dir_len = i + 1;
  const char* tail = memchr(word + w->dir_len, '.', word_len - w->dir_len) ? "*" : "*.*";
  // The pattern needs a byte for its terminator, so word and tail together may take at most 127.
  if (w->dir_len >= kAreaSize || word_len + strlen(tail) >= kAreaSize) return false;
  memcpy(w->pattern, word, word_len);
  strcpy(w->pattern + word_len, tail);
  return true;
}

// Walks the names the pattern matches, without "." entries; false at the end.
struct Matches {
  DosFind f;
  bool started = false;
  bool next(const char* pattern) {
    for (;;) {
      int r = started ? dos_findnext(&f) : dos_findfirst(pattern, kSearchAttr, &f);
      started = true;
      if (r != 0) return false;
      if (f.name[0] != '.') return true;
    }
  }
  bool is_dir() const { return f.attr == ATTR_DIRECTORY; }
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

}  // namespace

int tab_complete(char* text, int len, int size) {
  Word w;
  if (!find_word(text, len, &w)) {
    sound_beep();
    return len;
  }
  bool lower_case = len > 0 && text[len - 1] >= 'a' && text[len - 1] <= 'z';
  char common[sizeof(DosFind::name) + 1];
  bool found = false, ambiguous = false;
  for (Matches m; m.next(w.pattern);) {
    char cand[sizeof common];
    size_t n = 0;
    for (; m.f.name[n]; ++n) cand[n] = lower_case ? lower(m.f.name[n]) : m.f.name[n];
    // The suffix takes part in the comparison, so DOS and DOSX agree only on "DOS" and no
    // backslash is added.
    cand[n++] = m.is_dir() ? '\\' : ' ';
    cand[n] = 0;
    if (!found) {
      strcpy(common, cand);
      found = true;
      continue;
    }
    size_t i = 0;
    while (common[i] && common[i] == cand[i]) ++i;
    // A remainder in common means that this name differs there: "abc.txt " against "abd.txt "
    // leaves "ab".
    if (common[i]) {
      common[i] = 0;
      ambiguous = true;
    }
  }
  if (!found) {
    sound_beep();
    return len;
  }
  int at = w.start + int(w.dir_len);
  int new_len = at + int(strlen(common));
  if (new_len > size - 2) {
    sound_beep();
    return len;
  }
  memcpy(text + at, common, strlen(common));
  // A word with wildcards can shrink: "type a*.t" becoming "type ab" goes from 9 to 7 characters,
  // and the two left over must be zeroed.
  if (new_len < len) memset(text + new_len, 0, size_t(len - new_len));
  text[new_len] = 0;
  if (ambiguous) sound_beep();
  return new_len;
}

int filename_list(const char* text, int len) {
  Word w;
  Matches m;
  if (!find_word(text, len, &w) || !m.next(w.pattern)) {
    sound_beep();
    return 0;
  }
  rtl::printf("\n");
  int shown = 0;
  do {
    char name[sizeof(DosFind::name) + 2];
    rtl::snprintf(name, sizeof name, m.is_dir() ? "[%s]" : "%s", m.f.name);
    rtl::printf("%-14s", name);
    if (++shown % kNamesPerRow == 0) rtl::printf("\n");
  } while (m.next(w.pattern));
  if (shown % kNamesPerRow != 0) rtl::printf("\n");
  return 1;
}
