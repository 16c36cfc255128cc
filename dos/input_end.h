// Whether standard input can still give a key.
#pragma once

// True when standard input is a file read to its end, a device other than
// the console with nothing to give, or the keyboard when the host's input
// has ended for good. Console reads (DOS 07h)
// follow handle 0, so a question must stop asking then.
bool std_input_ended();
