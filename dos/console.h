// Keyboard, cursor, screen and speaker: the console services the shell takes
// from the BIOS and the DOS console. Screen positions count from 1.
#pragma once

// One byte of console input without echo (DOS 07h); an extended key gives 0
// and its scan code on the next call.
int kbd_read();
// As kbd_read, with the character echoed.
int kbd_read_echo();
// True when a keystroke waits; the key stays queued.
bool kbd_ready();

void cursor_get(int* x, int* y);
void cursor_set(int x, int y);  // x, y at least 1
enum { CURSOR_NORMAL = 0, CURSOR_BLOCK = 1 };
void cursor_shape(int shape);

int screen_columns();   // text columns per row
int screen_last_row();  // number of text rows minus 1
// Blanks the whole screen in light grey on black, cursor at the top left.
void screen_clear();

// Formatted text straight to the screen through the BIOS, never redirected.
void con_write(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A tone of the given frequency until speaker_off.
void speaker_on(unsigned hz);
void speaker_off();
void delay_ms(unsigned ms);
