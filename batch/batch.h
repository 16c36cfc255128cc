// Batch files and FOR loops: the stack of active contexts and the reader that
// hands the command loop its next line.
//
// Starting a batch file, CALL and FOR only push or take over a context; the
// command loop asks readbatchline before every line it reads and falls back
// to the keyboard when that yields nothing.
#pragma once
#include <cstdint>

struct DosFind;
namespace rtl { struct Stream; }

// One active batch file (for_letter 0) or FOR loop. Every pointer is owned by
// the context and released when it ends.
struct batch_context {
  batch_context* outer;   // the context below on the stack
  rtl::Stream* stream;    // open only while readbatchline reads a line
  char* file_name;        // fully qualified batch file name (%0); none for FOR
  char* for_command;      // FOR: the command after DO, %-letter references kept
  char** arg_list;        // batch: parameter words; FOR: the items of the set
  char* goto_label;       // label still searched for after GOTO
  DosFind* for_search;    // FOR: find record of the wildcard item in progress
  uint32_t resume_pos;    // byte position of the next line while closed
  int32_t line_no;        // line last read, from 1
  int16_t shift_count;    // SHIFT count; FOR: 1-based index of the next item
  uint16_t saved_echo;    // echo_flag when the context was made
  uint16_t close_after_read;  // stream opened by the current read
  uint16_t from_start;        // next read starts at the top of the file
  int16_t arg_count;          // entries in arg_list
  char for_letter;            // FOR: loop letter as written; 0 for a batch file
};

// The module's state, kept in one struct so that a secondary shell can run
// with a fresh set.
struct batch_state_t {
  batch_context* current_batch = nullptr;  // innermost context, or none
  unsigned lines_run = 0;  // lines read since no batch file ran
};
extern batch_state_t batch_state;
// The innermost context (a name for batch_state.current_batch).
inline batch_context*& current_batch = batch_state.current_batch;

// Text of batch parameter n (0..9) of the innermost context, already shifted;
// null when no context is active.
const char* find_arg(int n);

// Prepares a context for the batch file `fullname` (found by program search)
// with the parameters `param`; `firstword` is the command as typed. 0 started,
// 1 failed (reported).
int batch(const char* fullname, const char* firstword, const char* param);

// The next command line of the innermost context, inside `textline` (size
// characters, at least 2), or null when no context is active or all ended.
// *eflag is set nonzero when the line is to be echoed.
char* readbatchline(int* eflag, char* textline, int size);

// Ends the innermost context.
void exit_batch();

// Pushes a fresh context and makes it current; null after message 17.
batch_context* batch_context_new();
// All zero, then from_start = 1.
void batch_context_reset(batch_context* b);
// Closes the stream and releases the owned strings; the context stays linked.
void batch_context_clear(batch_context* b);
// Unlinks and frees the innermost context without ending it: no message,
// echo_flag unchanged. For contexts that CALL pushed and nothing used.
void batch_context_drop();
// Splits `text` into the current context's arg_list/arg_count; false after
// message 17.
bool batch_set_args(const char* text);
