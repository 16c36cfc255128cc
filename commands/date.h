// DATE and TIME: showing and setting the clock from text.
#pragma once
#include <cstdint>

// The weekday names, Sunday first.
extern const char* const day_names[7];

// Reads up to max numbers separated by single punctuation characters into
// values and their count into *count; the rest of the text behind them (and
// the blanks after), or null when a number has more than five digits.
const char* parse_numbers(const char* text, int max, int* count, uint16_t* values);

// True when the text was valid (and the clock was set, or the text held no
// number), false when it was invalid.
bool date_set_from_text(const char* text);
bool time_set_from_text(const char* text);

// The prompt loop of both commands: asks with message prompt_msg until set
// accepts a line, printing error_msg after each refused one.
void ask_clock_value(unsigned prompt_msg, unsigned error_msg, bool (*set)(const char*));
