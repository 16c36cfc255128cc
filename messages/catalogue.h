// The message catalogue as the build lays it out: the identifier, an index of
// (offset, length) words and the text area, all little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "messages/msg.h"

extern const char* const catalogue_texts[MSG_COUNT];

// The catalogue bytes: identifier, index, texts. Empty, with the reason in
// *error, when the texts do not come to exactly MSG_CATALOGUE_BYTES.
std::vector<uint8_t> layout_catalogue(const char* const texts[MSG_COUNT], std::string* error);

// A small MZ executable that, run on a plain DOS, says it needs the Tessera
// machine and ends with exit code 1. The catalogue goes right behind it.
std::vector<uint8_t> dos_stub_executable();
