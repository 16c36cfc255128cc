// The filename library: splitting, joining, normalising and qualifying DOS
// file names, and asking DOS about them.
//
// Results are malloc'd strings owned by the caller (free); a null result
// means that memory ran out or that a DOS call failed.
#pragma once
#include <cstddef>

// Attribute bits of file_attr besides DOS's own (01h means writable here).
enum : unsigned { FA_WRITABLE = 0x01, FA_DIRECTORY = 0x10, FA_PLAIN_FILE = 0x4000 };

// Fully qualified: drive, ':', absolute directory.
char* path_expand(const char* name);
// '/' made '\', runs of '\' and "\.\" collapsed, trailing "\." cut to '\',
// upper-cased by the country file-name table.
char* path_normalize(const char* name);
// Splits into drive, directory, base name and extension (each slot optional;
// an empty directory is the root, a missing one the current directory).
// 1, or 0 when memory ran out (filled slots are the caller's to free).
int path_split(const char* name, char** drive, char** dir, char** base, char** ext);
// Joins the parts (each optional) into buf, or into a new string when buf
// is null; buf must be large enough.
char* path_merge(char* buf, const char* drive, const char* dir, const char* base,
                 const char* ext);
// Just after the last ':', '/' or '\' of name; null for null.
char* path_filename(char* name);
const char* path_filename(const char* name);
// The current directory of a drive (letter of either case, or number 0..32,
// 0 = current) as X:\DIR.
char* drive_cwd(int drive);
// 0 when the name does not exist, else its attributes (see above).
unsigned file_attr(const char* name);
// DOS's canonical name (INT 21h 60h); on failure dos_error() (dos/dosapi.h)
// holds the DOS error code.
char* dos_truename(const char* name);

// String helpers.
char* char_string(int c);
char* strdup_n(const char* s, size_t n);
// Frees *slot's string, stores s, returns s.
char* replace_str(char** slot, char* s);
// Removes every copy of c at the end of s; c = 0 does nothing.
void strip_trailing(char* s, int c);
// Reallocated to its length; unchanged when that fails.
char* shrink_string(char* s);
