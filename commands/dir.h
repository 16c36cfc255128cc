// DIR and VOL: directory listings and the volume header.
#pragma once
#include <cstdint>

// Decimal digits with a comma before every group of three, into buf (at
// least 14 bytes); returns buf.
char* format_thousands(uint32_t value, char* buf);
// The volume header of a drive (0 = A): 0, 1 for an invalid drive, 3 after
// Ctrl-Break.
int show_volume(int drive);
