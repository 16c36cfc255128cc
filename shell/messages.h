// The message catalogue: every message, question and help text of the shell,
// by number. The catalogue sits behind the shell's executable image (or in
// STRINGS.DAT beside it) and is loaded on demand into a DOS memory block.
#pragma once
#include <cstdint>

#include "messages/msg.h"

// The loader's globals, kept together so that a secondary shell can swap them.
struct MessageState {
  uint16_t msg_segment = 0;   // the catalogue's block; 0 while not loaded
  uint16_t msg_resident = 0;  // /MSG: keep the block while programs run
  int opening = 0;            // nonzero while the source is being opened
};
extern MessageState message_state;
inline uint16_t& msg_segment = message_state.msg_segment;
inline uint16_t& msg_resident = message_state.msg_resident;

// Prints message n to standard output as a printf format with the arguments;
// the substitute text when the catalogue cannot be read.
void show_message(unsigned n, ...);
// A heap copy of message n (free it with free()), the substitute text, or null
// after "Out of memory!" has been printed.
char* fetch_message(unsigned n);
// As fetch_message without the last character (questions on the same line).
char* fetch_message_line(unsigned n);
// Makes sure the catalogue is in memory; its segment, or 0.
uint16_t load_messages();
void free_messages();

// One report routine per common error.
void err_invalid_switch(const char* option);
void err_too_many_params(const char* first_surplus);
void err_path_not_found();
void err_file_not_found();
void err_file_not_found_name(const char* name);
void err_param_missing();
void err_invalid_drive();
void err_bad_command();
void err_out_of_memory();
void err_syntax(const char* text);  // null: the plain "Syntax error."
void err_nothing_to_do();
void err_copy_to_itself(const char* name);
void err_batch_line_too_long(const char* name, long line);
void err_batch_not_found(const char* name);
void err_label_not_found(const char* name, const char* label);
void err_env_status(int status, const char* name);
void err_env_set_failed(const char* name);
void err_filename_too_long(const char* name);
void err_alias_line_too_long();
void err_line_too_long();
void err_temp_file();
void err_ill_formed_option(const char* option);
void err_option_no_arg_allowed(const char* option);
void err_option_arg_required(const char* option);
void err_plus_leads();
void err_plus_trails();
void err_open_file(const char* name);
void err_read_file(const char* name);
void err_write_file(const char* name);
void err_copy_failed();
void show_copy_pair(const char* source, const char* dest, int append);
void err_invalid_number(const char* option);
void err_comspec_not_qualified(const char* assumed);
void err_corrupt_command_line();
void err_quoted_c_k();
void err_l_not_implemented();
void err_u_not_implemented();
void err_invalid_device(const char* name);
void err_ctty_failed(const char* name);
