/*
 * Takes DOS file names apart, puts them together and completes them from the current drive and
 * directory. path_expand ties the pieces together: it normalises, splits, fills in a missing drive
 * or a relative directory through drive_cwd, and merges again. Between split and merge a null part
 * means absent and an empty one means present but empty, so an empty directory is the root.
 * Strings under construction sit in HeapString, which frees them on early returns, and leave it
 * through release.
 */
#include "dos/filelib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dos/dosapi.h"
#include "dos/nls.h"
#include "rtl/assert.h"
#include "shell/heap_string.h"

namespace {

inline bool is_slash(char c) { return c == '\\' || c == '/'; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The current drive as a letter.
char current_drive_letter() { return char('A' + dos_get_drive()); }

// Copies the directory part [s, e), each run of slashes as its last slash.
char* copy_dir_part(const char* s, const char* e) {
  char* out = static_cast<char*>(malloc(size_t(e - s) + 1));
  if (!out) return nullptr;
  char* o = out;
  for (; s < e; ++s)
    if (!(is_slash(*s) && s + 1 < e && is_slash(s[1]))) *o++ = *s;
  *o = 0;
  return out;
}

}  // namespace

char* path_normalize(const char* name) {
  RTL_ASSERT(name);
  size_t n = strlen(name);
  // The loop drops characters or replaces them one for one, so the result is never longer than the
  // name.
  char* out = static_cast<char*>(malloc(n + 1));
  if (!out) return nullptr;
  char* o = out;
  auto at = [&](size_t i) { return i < n ? (name[i] == '/' ? '\\' : name[i]) : '\0'; };
  for (size_t i = 0; i < n; ++i) {
    char c = at(i);
    if (c == '\\') {
      if (at(i + 1) == '\\') continue;
      // Skips the slash and the dot; the slash after them is then looked at afresh, so `A\.\.\B`
      // shrinks to `A\B`. A `\..` is left alone.
      if (at(i + 1) == '.' && at(i + 2) == '\\') {
        ++i;
        continue;
      }
      if (at(i + 1) == '.' && at(i + 2) == 0) {
        *o++ = '\\';
        break;
      }
    }
    *o++ = char(nls_upcase_filename(static_cast<unsigned char>(c)));
  }
  *o = 0;
  return out;
}

int path_split(const char* name, char** drive, char** dir, char** base, char** ext) {
  // Clearing the slots first lets the caller free all of them, even after a failure half way.
  for (char** slot : {drive, dir, base, ext})
    if (slot) *slot = nullptr;
  if (!name) return 1;
  const char* rest = name;
  if (name[0] && name[1] == ':') {
    if (drive && !(*drive = char_string(name[0]))) return 0;
    rest = name + 2;
    if (!*rest) return 1;
  }
  const char* last_slash = nullptr;
  for (const char* p = rest; *p; ++p)
    if (is_slash(*p)) last_slash = p;
  const char* file = rest;
  if (last_slash) {
    if (dir && !(*dir = copy_dir_part(rest, last_slash))) return 0;
    file = last_slash + 1;
  }
  // Leading dots belong to the base name, so `..` has no extension. After them the last dot
  // counts: `A.B.C` gives `A.B` and `C`, and `FOO.` gives an empty extension, which makes
  // path_merge write the dot back.
  const char* scan = file;
  while (*scan == '.') ++scan;
  const char* dot = strrchr(scan, '.');
  if (!dot) {
    if (base && !(*base = strdup(file))) return 0;
    return 1;
  }
  if (base && !(*base = strdup_n(file, size_t(dot - file)))) return 0;
  if (ext && !(*ext = strdup(dot + 1))) return 0;
  return 1;
}

char* path_merge(char* buf, const char* drive, const char* dir, const char* base,
                 const char* ext) {
  if (!buf) {
    // Room for drive and colon, one slash for the directory, the dot and the NUL, plus a spare
    // byte for the slash that stands for an empty directory.
    size_t n = (drive ? 3 : 1) + (dir ? strlen(dir) + 1 : 0) + (base ? strlen(base) : 0) +
               (ext ? strlen(ext) + 1 : 0) + 1;
    buf = static_cast<char*>(malloc(n));
    if (!buf) return nullptr;
  }
  char* o = buf;
  if (drive) {
    *o++ = drive[0];
    *o++ = ':';
  }
  if (dir) {
    if (!*dir) *o++ = '\\';
    size_t n = strlen(dir);
    memcpy(o, dir, n);
    o += n;
    // The root's slash, or one that the directory already ends with, is not doubled: C, an empty
    // directory and X give `C:\X`.
    if ((base || ext) && !is_slash(o[-1])) *o++ = '\\';
  }
  if (base) {
    size_t n = strlen(base);
    memcpy(o, base, n);
    o += n;
  }
  if (ext) {
    *o++ = '.';
    size_t n = strlen(ext);
    memcpy(o, ext, n);
    o += n;
  }
  *o = 0;
  return buf;
}

char* path_filename(char* name) {
  if (!name) return nullptr;
  char* file = name;
  for (char* p = name; *p; ++p)
    if (*p == ':' || is_slash(*p)) file = p + 1;
  return file;
}

const char* path_filename(const char* name) { return path_filename(const_cast<char*>(name)); }

char* path_expand(const char* name) {
  HeapString norm = heap_string(path_normalize(name));
  if (!norm) return nullptr;
  if (is_letter(norm.get()[0]) && norm.get()[1] == ':' && norm.get()[2] == '\\')
    return norm.release();
  char *d = nullptr, *p = nullptr, *b = nullptr, *e = nullptr;
  int ok = path_split(norm.get(), &d, &p, &b, &e);
  norm.reset();
  // Owned: the current directory is asked for below, and an Abort answered
  // to a critical error there unwinds through here.
  HeapString drive = heap_string(d), dir = heap_string(p), base = heap_string(b),
             ext = heap_string(e);
  if (ok && !drive) drive.reset(char_string(current_drive_letter()));
  // With C:\DOS current, `C:FOO.TXT` has no directory and gets `\DOS`, and `C:SUB\X` gets
  // `\DOS\SUB`. In the root the joined string is stripped to empty, which the final merge turns
  // back into `\`.
  if (ok && drive && (!dir || (*dir && dir.get()[0] != '\\'))) {
    HeapString cwd = heap_string(drive_cwd(drive.get()[0]));
    char* joined = nullptr;
    if (cwd) {
      strip_trailing(cwd.get() + 2, '\\');
      joined = path_merge(nullptr, nullptr, cwd.get() + 2, dir.get(), nullptr);
    }
    if (joined) strip_trailing(joined, '\\');
    dir.reset(joined);
    if (!joined) ok = 0;
  }
  return ok && drive ? path_merge(nullptr, drive.get(), dir.get(), base.get(), ext.get()) : nullptr;
}

char* drive_cwd(int drive) {
  int number;
  // Letters become 1 to 26. Plain numbers end at 32, well below the code of 'A', so the two forms
  // cannot be confused.
  if (drive >= 'A' && drive <= 'Z') number = drive - 'A' + 1;
  else if (drive >= 'a' && drive <= 'z') number = drive - 'a' + 1;
  else if (drive >= 0 && drive <= 32) number = drive;
  else return nullptr;
  HeapString out = heap_string(static_cast<char*>(malloc(512)));
  if (!out) return nullptr;
  out.get()[0] = number ? char('A' + number - 1) : current_drive_letter();
  out.get()[1] = ':';
  out.get()[2] = '\\';
  if (dos_getcwd(number, out.get() + 3, 512 - 3) < 0) return nullptr;
  return shrink_string(out.release());
}

unsigned file_attr(const char* name) {
  RTL_ASSERT(name);
  // A bare drive or its root is answered by asking about the drive. Clearing bit 20h makes the
  // letter upper case: c and C both give 3.
  if (is_letter(name[0]) && name[1] == ':' &&
      (name[2] == 0 || (name[2] == '\\' && name[3] == 0)))
    return dos_drive_removable((name[0] & ~0x20) - 'A' + 1) < 0 ? 0u : unsigned(FA_DIRECTORY);
  int attr = dos_get_attr(name);
  if (attr < 0) return 0;
  // Flips DOS's read-only bit into a writable bit: 20h becomes 21h. A file with only the read-only
  // bit would come out as 0, the value for a missing name, but FA_PLAIN_FILE keeps it apart.
  unsigned bits = unsigned(attr) ^ FA_WRITABLE;
  if (!(attr & (ATTR_DIRECTORY | ATTR_LABEL))) bits |= FA_PLAIN_FILE;
  return bits;
}

char* dos_truename(const char* name) {
  RTL_ASSERT(name);
  HeapString out = heap_string(static_cast<char*>(malloc(512)));
  if (!out) return nullptr;
  // The DOS error of a failure stays in dos_error().
  if (dos_canonical(name, out.get(), 512) < 0) return nullptr;
  return shrink_string(out.release());
}

// --- string helpers ----------------------------------------------------------

char* char_string(int c) {
  char* s = static_cast<char*>(malloc(2));
  if (!s) return nullptr;
  s[0] = char(c);
  s[1] = 0;
  return s;
}

char* strdup_n(const char* s, size_t n) {
  // Reads at most n bytes, so s needs no NUL within them.
  size_t len = strnlen(s, n);
  char* out = static_cast<char*>(malloc(len + 1));
  if (!out) return nullptr;
  memcpy(out, s, len);
  out[len] = 0;
  return out;
}

char* replace_str(char** slot, char* s) {
  // The old string goes first, so s must not point into it.
  free(*slot);
  *slot = s;
  return s;
}

void strip_trailing(char* s, int c) {
  if (!c) return;
  size_t n = strlen(s);
  while (n > 0 && s[n - 1] == char(c)) s[--n] = 0;
}

char* shrink_string(char* s) {
  char* smaller = static_cast<char*>(realloc(s, strlen(s) + 1));
  // A failed realloc leaves the old block valid, so the caller owns a usable string either way.
  return smaller ? smaller : s;
}
