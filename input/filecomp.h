// Filename completion for the line editor: Tab completes the word before the
// cursor from the directory, a second Tab lists the candidates.
#pragma once

// Completes the last word of text (len characters, the cursor at the end) in
// place and returns the new length, at most size - 2; the buffer stays
// zero-filled behind the text. Beeps when nothing matches, when several
// names do (the word then grows as far as they agree) and when the result
// would not fit.
int tab_complete(char* text, int len, int size);
// Lists the names the last word of text matches, five to a row; 1 when it
// listed any, 0 (after a beep) when none matched.
int filename_list(const char* text, int len);
