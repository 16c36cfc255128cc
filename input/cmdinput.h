// The line editor: reads one command line from the keyboard.
#pragma once

// Shows the prompt when echo is on and reads a line into buf (size bytes,
// at most size - 2 characters). When the input has ended the line comes
// back empty and standard input reports end of file.
void edit_line(char* buf, int size);
