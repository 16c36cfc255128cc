// The shell's text scanner: blanks, keywords, words and quotes, argument
// vectors and the option machinery that every internal command uses.
//
// Strings are NUL-terminated byte strings. Vectors and copied words are
// malloc'd and belong to the caller (free_args, free).
#pragma once
#include <memory>

#include "shell/status.h"

// Statuses of an option callback besides ST_OK (accepted), ST_FAILED (error
// reported) and ST_NO_MEMORY (out of memory reported).
enum : int { OPT_STOP = 5, OPT_KEEP = 7 };

// Character classes of the plain ASCII set; bytes from 80h up are in none.
inline bool is_blank(int c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
inline bool is_control(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }
inline bool is_quote(int c) { return c == '"' || c == '\'' || c == '`'; }

// --- text routines -------------------------------------------------------

char* skip_blanks(char* s);
const char* skip_blanks(const char* s);
// Writes a NUL behind the last non-blank character.
void cut_trailing_blanks(char* s);
// cut_trailing_blanks, then skip_blanks.
char* strip_line(char* s);
// Scans to the end, or, outside quotes, to a blank or to where `stop` begins.
char* skip_to(char* s, const char* stop);
// A leading keyword (any case) followed by the end or a blank: advances *sp
// past it and the blanks behind it and returns 1; otherwise 0.
int match_word(char** sp, const char* word, int len);
// The position just behind the word that starts at s.
char* word_end(char* s);
const char* word_end(const char* s);
// The first position that is no blank, control character, ',' or ';'.
char* skip_separators(char* s);
const char* skip_separators(const char* s);
// A heap copy of [start, end) without its quotes; null when out of memory.
char* copy_unquoted(const char* start, const char* end);

// --- argument vectors ------------------------------------------------------

// The words of `line` (may be null); null when out of memory (nothing printed).
char** split_args(const char* line, int* argc);
// Appends the word at `start`, storing its end in *end. 0, or 1 after the
// whole vector has been freed (and *argv set to null) when out of memory.
int append_arg(char*** argv, int* argc, const char* start, const char** end);
void free_args(char** argv);
// An argument vector that frees itself, also when an Abort unwinds past it.
struct ArgsDeleter {
  void operator()(char** argv) const { free_args(argv); }
};
using ArgList = std::unique_ptr<char*[], ArgsDeleter>;

// --- options ---------------------------------------------------------------

// optstr: the option name, cut in place; letter: the name's one character in
// upper case, 0 for longer names; sign: +1, -1 or 0; value: the text behind
// '=' or ':', null when there is none; arg: the caller's extra argument.
using option_callback = int (*)(char* optstr, int letter, int sign, char* value, int arg);

// -1 when the word is no option, else the option's status. Cuts the name in place.
int read_one_option(option_callback cb, int arg, char* word);
// Consumes the option words at the front of *line; *line is left at the first
// word that is not an option or at the option that ended the scan.
int read_leading_options(char** line, option_callback cb, int arg);
// Scans every option word of argv and removes the accepted ones.
int read_all_options(option_callback cb, int arg, char** argv, int* argc, int* optcnt);
// split_args plus read_all_options; null after an error (already reported).
char** parse_command_args(const char* line, option_callback cb, int arg, int* argc,
                          int* optcnt);

// Helpers for callbacks; 0 on success.
int optval_bool(const char* optstr, int sign, const char* value, int* flag);
int optval_number(const char* optstr, int sign, const char* value, unsigned* number);
int optval_string(const char* optstr, int sign, const char* value, char** str);
