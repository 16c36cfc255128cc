// A heap string (malloc'd) that frees itself, for strings that must not leak
// when a command unwinds.
#pragma once
#include <cstdlib>
#include <memory>

using HeapString = std::unique_ptr<char, decltype(&free)>;
inline HeapString heap_string(char* s) { return HeapString(s, free); }
