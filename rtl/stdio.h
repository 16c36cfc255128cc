// Streams of the run-time library over DOS handles.
//
// Text mode ("t", the default): on input every CR is dropped and a Ctrl-Z
// ends the file; on output LF goes out as CR LF. Binary mode ("b") passes
// bytes unchanged. Positions (ftell/fseek) are byte positions in the file.
// The standard streams sit on handles 0, 1 and 2 and hold nothing back: each
// write reaches DOS before the call returns, and standard input is read one
// byte at a time, so a program or a redirection that takes over a handle
// never finds data stranded in a buffer.
#pragma once
#include <cstdarg>
#include <cstddef>

namespace rtl {

struct Stream;

extern Stream* const std_in;
extern Stream* const std_out;
extern Stream* const std_err;

constexpr int EOF_ = -1;

Stream* fopen(const char* name, const char* mode);
Stream* fdopen(int fd, const char* mode);
int fclose(Stream* f);
// Closes without writing what is held back: for a command that unwinds.
void fabandon(Stream* f);
int fileno(Stream* f);

int fgetc(Stream* f);
// At most n - 1 characters up to and including the line end; null at end of
// file before any character or on an error.
char* fgets(char* buf, int n, Stream* f);
// fgets that tells how many characters it took (a line may hold NUL bytes):
// 0 at end of file before any character.
size_t fgetline(char* buf, size_t n, Stream* f);
size_t fread(void* buf, size_t size, size_t count, Stream* f);
int fputc(int c, Stream* f);
int fputs(const char* s, Stream* f);
size_t fwrite(const void* buf, size_t size, size_t count, Stream* f);

long ftell(Stream* f);
int fseek(Stream* f, long offset, int whence);
int feof(Stream* f);
int ferror(Stream* f);
void clearerr(Stream* f);
// Marks the end of input on a stream (the line editor does it for standard
// input when the keys have run out).
void set_eof(Stream* f);
int fflush(Stream* f);
// Flushes every open stream.
void flushall();
// Closes every stream but the standard ones.
void fcloseall();

int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int fprintf(Stream* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int vprintf(const char* fmt, va_list ap);
int vfprintf(Stream* f, const char* fmt, va_list ap);
int sprintf(char* buf, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int vsprintf(char* buf, const char* fmt, va_list ap);
int snprintf(char* buf, size_t n, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char* buf, size_t n, const char* fmt, va_list ap);
int puts(const char* s);
int putchar(int c);

// The library's text for a DOS error code.
const char* strerror(int doserr);
// "name: text" and a newline on standard error.
void report_error(const char* name, int doserr);
// report_error with the code of the last failed call.
void perror(const char* name);

}  // namespace rtl
