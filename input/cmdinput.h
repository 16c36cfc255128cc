// The line editor: reads one command line from the keyboard, editing it in
// place on the screen, with history recall and filename completion.
#pragma once

// Shows the prompt when echo is on and reads a line into buf (size bytes,
// at most size - 2 characters, zero-filled behind the text). When the input
// has ended the line comes back empty and standard input reports end of file.
void edit_line(char* buf, int size);

// Erases the text that starts on the screen at (*start_col, *start_row):
// blanks over every character, the buffer zero-filled, the cursor back at the
// start. The start moves up when the blanks scrolled the screen.
void clear_input(char* buf, int size, int* start_col, int* start_row);
