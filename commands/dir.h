// DIR and VOL: directory listings and the volume header.
#pragma once
#include <cstdint>

// Decimal digits with a comma before every group of three, into buf (at
// least kThousandsSize bytes); returns buf.
constexpr int kThousandsSize = 27;
char* format_thousands(uint64_t value, char* buf);
// The volume header of a drive (0 = A): 0, 1 for an invalid drive, 3 after
// Ctrl-Break.
int show_volume(int drive);
