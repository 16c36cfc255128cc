// Splitting a command line into pipe stages and redirections, and the
// handles and temporary files while its stages run.
#include "shell/redir.h"

#include <cstdlib>
#include <cstring>

#include "dos/int86.h"
#include "rtl/io.h"
#include "rtl/stdio.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/shell.h"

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
  // Up to the first quote, pipe or redirection the line stays as it is.
  char* in = s + std::strcspn(s, "\"'|<>");
  char* out = in;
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

namespace {

// A standard stream whose handle now names another file starts afresh: an
// end of file seen on a pipe's input says nothing about the keyboard.
void forget_stream_state(int fd) {
  if (fd == 0) rtl::clearerr(rtl::std_in);
  if (fd == 1) rtl::clearerr(rtl::std_out);
}

// Puts the saved copy back onto fd and closes the copy; nothing when none.
void put_back(int& saved, int fd) {
  if (saved == -1) return;
  rtl::close(fd);
  rtl::dup2(saved, fd);
  rtl::close(saved);
  saved = -1;
  forget_stream_state(fd);
}

// Opens name onto handle fd, closed first; false when it does not land there.
bool open_onto(int fd, const char* name, unsigned flags) {
  rtl::close(fd);
  int got = open_dev_name(name, flags, rtl::PERM_READ | rtl::PERM_WRITE);
  forget_stream_state(fd);
  if (got == fd) return true;
  if (got >= 0) rtl::close(got);
  return false;
}

constexpr unsigned kTempWrite = rtl::OF_WRONLY | rtl::OF_CREAT | rtl::OF_TRUNC | rtl::OF_TEXT;

}  // namespace

int Redirection::split(char* s) {
  int n = split_redirections(s, &ifn_, &ofn_, &ofatt_);
  if (n < 0) return -1;
  if ((ifn_ || n > 1) && !save_input()) {
    show_message(M41_NO_REDIRECT_IN, ifn_ ? ifn_ : "");
    return -1;
  }
  if ((ofn_ || n > 1) && !save_output()) {
    finish();
    show_message(M42_NO_REDIRECT_OUT, ofn_ ? ofn_ : "");
    return -1;
  }
  return n;
}

bool Redirection::route_stage(int stage, int stages) {
  bool last = stage == stages;
  // A stage's temporary file is made while handles 0 and 1 are the saved
  // ones: a critical-error question on the way is seen on the screen and
  // answered from the keyboard, never from the data in the pipe.
  if (!last && !(new_temp_ = make_temp_file())) return false;

  const char* input = stage == 1 ? ifn_ : prev_temp_;
  if (input && !open_onto(0, input, rtl::OF_RDONLY | rtl::OF_TEXT)) {
    finish();  // so that the message reaches the screen
    if (stage == 1) show_message(M41_NO_REDIRECT_IN, ifn_);
    else err_temp_file();
    return false;
  }

  if (!last) {
    if (!open_onto(1, new_temp_, kTempWrite)) {
      finish();
      err_temp_file();
      return false;
    }
  } else if (ofn_) {
    if (!open_onto(1, ofn_, ofatt_)) {
      finish();
      show_message(M42_NO_REDIRECT_OUT, ofn_);
      return false;
    }
    if (ofatt_ & rtl::OF_APPEND) rtl::lseek(1, 0, rtl::SEEK_END_);
  } else if (own_out_) {
    put_back(oldoutfd, 1);
  }
  return true;
}

void Redirection::between_stages() {
  rtl::close(0);
  rtl::dup2(oldinfd, 0);
  forget_stream_state(0);
  rtl::close(1);
  rtl::dup2(oldoutfd, 1);
  forget_stream_state(1);
  remove_temp_file(prev_temp_);
  prev_temp_ = new_temp_;
  new_temp_ = nullptr;
}

Redirection::~Redirection() {
  dos::PuttingBack putting_back;
  finish();
  free(ofn_);
  free(ifn_);
}

// Keeps a copy of handle 0 or 1; false when DOS has no handle left for it.
bool Redirection::save_input() {
  int copy = rtl::dup(0);
  if (copy < 0) return false;
  own_in_ = true;
  outer_in_ = oldinfd;
  oldinfd = copy;
  return true;
}

bool Redirection::save_output() {
  int copy = rtl::dup(1);
  if (copy < 0) return false;
  own_out_ = true;
  outer_out_ = oldoutfd;
  oldoutfd = copy;
  return true;
}

// Puts the handles back and removes the temporary files; a second call
// finds nothing left to do.
void Redirection::finish() {
  if (own_in_) {
    put_back(oldinfd, 0);
    oldinfd = outer_in_;
    own_in_ = false;
  }
  if (own_out_) {
    put_back(oldoutfd, 1);
    oldoutfd = outer_out_;
    own_out_ = false;
  }
  remove_temp_file(prev_temp_);
  remove_temp_file(new_temp_);
  prev_temp_ = new_temp_ = nullptr;
}
