// The critical-error handler: tells the user what went wrong where and asks
// Abort, Retry, Fail or Ignore, offering only the answers DOS allows.
#include <cstring>

#include "dos/console.h"
#include "dos/dosapi.h"
#include "dos/handlers.h"
#include "dos/hostlink.h"
#include "dos/int86.h"
#include "dos/psp.h"
#include "dos/session_state.h"
#include "rtl/stdio.h"

HandlerState handler_state;
SESSION_STATE(handler_state);

namespace {

// AH bits of the INT 24h entry.
constexpr uint8_t kNotDisk = 0x80, kAllowIgnore = 0x20, kAllowRetry = 0x10, kAllowFail = 0x08;
// Answers in AL.
constexpr uint8_t kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3;

constexpr int kAutoFailAfter = 5;

// Where print_dollar puts its text for DOS: the command tail of the shell's
// PSP, which nothing reads once start-up has copied it. The transfer area
// would not do: the interrupted call may be using it.
constexpr uint16_t kPrintArea = 0x80;
constexpr size_t kPrintChunk = 127;

uint8_t fail_or_abort(uint8_t ah) { return (ah & kAllowFail) ? kFail : kAbort; }

// The answer a key gives, or -1 for a key that answers nothing.
int answer_for(int key, uint8_t ah) {
  switch (key) {
    case 'A': return kAbort;
    case 'R': return (ah & kAllowRetry) ? kRetry : fail_or_abort(ah);
    case 'I': return (ah & kAllowIgnore) ? kIgnore : fail_or_abort(ah);
    case 'F': return fail_or_abort(ah);
  }
  return -1;
}

void print_error_line(uint8_t ah, uint8_t drive, const char* text, uint16_t hdr_seg,
                      uint16_t hdr_off) {
  char line[512];
  if (ah & kNotDisk) {
    char name[9] = {};
    dos::far_read(hdr_seg, uint16_t(hdr_off + 0x0A), name, 8);
    if (char* blank = strchr(name, ' ')) *blank = 0;
    rtl::snprintf(line, sizeof line, "\n\r\n%s error on %s\n\r$", text, name);
  } else {
    rtl::snprintf(line, sizeof line, "\n\r\n%s error on drive %c\n\r$", text, 'A' + drive);
  }
  print_dollar(line);
}

void print_choices(uint8_t ah) {
  bool retry = ah & kAllowRetry, fail = ah & kAllowFail, ignore = ah & kAllowIgnore;
  print_dollar("Abort$");
  if (retry) {
    print_dollar(fail || ignore ? ", $" : ", or $");
    print_dollar("Retry$");
  }
  if (fail) {
    print_dollar(ignore ? ", $" : ", or $");
    print_dollar("Fail$");
  }
  if (ignore) print_dollar(", or Ignore$");
  print_dollar("?$");
}

// One key with its echo; an extended key comes back as 0 (it answers nothing).
int read_answer_key() {
  int c = kbd_read_echo();
  if (c == 0) {
    kbd_read();
    return 0;
  }
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

uint8_t ask(uint8_t ah, uint8_t drive, uint8_t code, uint16_t hdr_seg, uint16_t hdr_off) {
  const char* text = crit_error_text(code);
  for (;;) {
    print_error_line(ah, drive, text, hdr_seg, hdr_off);
    print_choices(ah);
    // Nobody is left to answer once the keyboard input has ended for good.
    // (While a critical error is handled, console input is the keyboard's,
    // wherever handle 0 points.)
    if (host_input_ended()) {
      print_dollar("\n\r$");
      return fail_or_abort(ah);
    }
    int key = read_answer_key();
    print_dollar("\n\r$");
    int answer = answer_for(key, ah);
    if (answer >= 0) return uint8_t(answer);
  }
}

// Where the kernel sends the shell when its own process is ended (Abort):
// back out of the DOS call to the command that made it, if one is running.
void shell_terminated(dos::Regs&) {
  if (handler_state.abort_catchers > 0) throw CommandAborted{};
}

}  // namespace

const char* crit_error_text(int code) {
  static const char* const texts[] = {
      "Write Protect Error", "Unknown Unit",       "Drive Not Ready",  "Unknown Command",
      "CRC Error",           "Bad Length",         "Seek Error",       "Unknown Media Type",
      "Sector Not Found",    "Out of Paper",       "Write Fault",      "Read Fault",
  };
  if (code < 0 || code >= int(sizeof texts / sizeof texts[0])) return "General Failure";
  return texts[code];
}

void print_dollar(const char* s) {
  size_t n = strcspn(s, "$");
  uint16_t psp = dos::shell_psp();
  for (size_t done = 0; done < n;) {
    size_t chunk = n - done < kPrintChunk ? n - done : kPrintChunk;
    dos::far_write(psp, kPrintArea, s + done, chunk);
    dos::pokeb(psp, uint16_t(kPrintArea + chunk), '$');
    dos::Regs r;
    r.ax = 0x0900;
    r.ds = psp;
    r.dx = kPrintArea;
    dos::int21(r);
    done += chunk;
  }
}

void crit_error_handler(dos::Regs& r) {
  uint8_t ah = r.ah(), drive = r.al();
  uint8_t answer;
  if (crit_autofail) {
    answer = fail_or_abort(ah);
  } else if (++crit_count >= kAutoFailAfter) {
    crit_count = 0;
    print_dollar("Fail on INT24\n\r$");
    answer = fail_or_abort(ah);
  } else {
    answer = ask(ah, drive, uint8_t(r.di), r.bp, r.si);
  }
  if (answer == kAbort || answer == kFail) crit_count = 0;
  r.set_ax(r.ah(), answer);
}

void install_crit_handler() {
  dos::FarPtr entry = dos::native_stub(crit_error_handler);
  dos_set_vector(0x24, entry.seg, entry.off);
  dos::FarPtr back = dos::native_stub(shell_terminated);
  uint16_t psp = dos::shell_psp();
  dos::pokew(psp, kPspTerminate, back.off);
  dos::pokew(psp, uint16_t(kPspTerminate + 2), back.seg);
}
