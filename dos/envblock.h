// The environment block library: works in place on a DOS environment block
// given by its segment. Segment 0 means the shell's own block, named by word
// 2Ch of its PSP (read afresh at every call, so a relocation is seen at once).
//
// Layout: NAME=value strings, each ended by a zero byte; one more zero byte;
// a word with the count of appended strings (the program's path); those
// strings; free space up to the end of the memory block.
//
// Nothing here writes outside the block: a block that is damaged (no
// terminator, or appended strings running past its end) has no room, and
// every change to it is refused.
#pragma once
#include <cstdint>

// Settings of the library.
enum : uint16_t {
  ENV_SHRINK_BELOW_USED = 1,  // never set: a shrink stops at the used size
  ENV_RELOCATE = 2,           // move a block that cannot grow in place
  ENV_UMB_FIRST = 4,          // new blocks in upper memory first
  ENV_FIRST_FIT = 8,          // 8 alone: first fit; 16 alone: last fit; else best fit
  ENV_LAST_FIT = 16,
};
struct EnvLibState {
  uint16_t env_flags = ENV_UMB_FIRST;
};
extern EnvLibState env_lib_state;
inline uint16_t& env_flags = env_lib_state.env_flags;

// The shell's environment segment (PSP word 2Ch); 0 when there is none.
uint16_t env_segment();

// Offset of the first entry whose name is exactly `name`, or -1.
int env_find(uint16_t seg, const char* name);

// Flags of env_match: exact matches (16 the first, 4 every later one) and
// matches that differ in letter case (32, then 8); errors 1 (null name),
// 2 (not found), 3 (no environment). Bits 1, 2 and 4 make a result unusable.
enum : int { ENV_M_NULL = 1, ENV_M_NOT_FOUND = 2, ENV_M_NO_ENV = 3, ENV_M_EXACT_AGAIN = 4,
             ENV_M_CASE_AGAIN = 8, ENV_M_EXACT = 16, ENV_M_CASE = 32 };
inline bool env_match_unusable(int r) { return (r & 7) != 0; }
// When only case-different matches exist, the stored spelling of the first
// one is copied over `name`.
int env_match(uint16_t seg, char* name);

// A malloc'd copy of the value that env_find finds, or null.
char* env_dup_value(uint16_t seg, const char* name);

// fn(arg, segment, offset) for each variable in storage order; the first
// nonzero result ends the walk and is returned; -1 without block or function.
using env_visit = int (*)(void* arg, uint16_t seg, uint16_t off);
int env_for_each(uint16_t seg, env_visit fn, void* arg);

// Offset of the terminating zero byte; -1 without block or when it is damaged.
int env_end(uint16_t seg);
// End + 3 + the appended strings; -1 without block or when it is damaged.
int env_used(uint16_t seg);
// Block size minus used size; 0 without block or when it is damaged.
unsigned env_room(uint16_t seg);
// Length plus one of the string at off; 0 when off lies outside the block
// or the string is not terminated inside it.
unsigned env_entry_size(uint16_t seg, uint16_t off);

// Offsets name where a variable starts (insertion also takes env_end); any
// other offset, like a damaged block, is refused with 1.
//
// Inserts name=value at off: 0 done, 1 no room, 3 null name, 4 no
// environment. A null value does nothing.
int env_insert(uint16_t seg, int off, const char* name, const char* value);
// Replaces the entry at off (a null name keeps the stored one), or removes it
// for a null value: 0 done, 1 no room, 3 the entry holds no '=', 4 no environment.
int env_replace(uint16_t seg, int off, const char* name, const char* value);
// Removes the entry at off: 0 done, 1 refused, 4 no environment.
int env_remove_entry(uint16_t seg, int off);
// Sets or (null value) removes a variable: -1 null name, else one of these.
enum : int {
  ENV_U_NO_ROOM = 0,
  ENV_U_REPLACED = 1,   // or removed
  ENV_U_NOT_FOUND = 2,  // nothing to remove
  ENV_U_APPENDED = 3,
  ENV_U_NO_ENV = 4,
};
int env_update(uint16_t seg, const char* name, const char* value);

// The count word behind the terminator (0 without a sound block).
unsigned env_string_count(uint16_t seg);
// Offset of the appended string behind the first n of them; 0 when there is
// no such string.
uint16_t env_appended_string(uint16_t seg, int n);

// A new empty block of `size` bytes; its segment or 0.
uint16_t env_new_block(unsigned size);
// Moves the environment to a new block of `size` bytes; the new segment or 0.
uint16_t env_relocate(uint16_t seg, unsigned size);
// Resizes (0 releases); the segment that holds the environment afterwards.
uint16_t env_set_size(uint16_t seg, unsigned size);
uint16_t env_grow(uint16_t seg, unsigned delta);
void env_release(uint16_t seg);

// A malloc'd copy of the string at seg:off; null when memory ran out.
char* far_strdup(uint16_t seg, uint16_t off);
