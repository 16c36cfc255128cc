#include "dos/envblock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/environ.h"
#include "dos/dosmem.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;

namespace {

using namespace std::string_literals;

const std::string kTail = "\0\1\0C:\\SHELL.EXE\0"s;

// The block from its start through the program path.
std::string used_bytes(ShellMachine& t) {
  int used = env_used(0);
  return used < 0 ? "" : t.bytes(t.env_seg(), 0, size_t(used));
}

std::string value_of(const char* name) {
  char* v = env_dup_value(0, name);
  std::string s = v ? v : "<none>";
  free(v);
  return s;
}

TEST(EnvBlock, LayoutAndAppend) {
  ShellMachine t{ShellMachine::bare({"A=1", "B=22"})};
  EXPECT_EQ(env_end(0), 9);
  EXPECT_EQ(env_string_count(0), 1u);
  EXPECT_EQ(env_used(0), 25);
  EXPECT_EQ(env_room(0), 231u);
  char* path = far_strdup(t.env_seg(), env_appended_string(0, 0));
  EXPECT_STREQ(path, "C:\\SHELL.EXE");
  free(path);
  EXPECT_EQ(env_appended_string(0, 1), 0);  // the count is 1: no second string

  EXPECT_EQ(env_update(0, "C", "3"), 3);
  EXPECT_EQ(used_bytes(t), "A=1\0B=22\0C=3\0"s + kTail);
  EXPECT_EQ(env_update(0, "B", "4"), 1);
  EXPECT_EQ(env_update(0, "A", nullptr), 1);
  EXPECT_EQ(env_update(0, "Q", nullptr), 2);
  EXPECT_EQ(env_update(0, nullptr, "1"), -1);
  EXPECT_EQ(used_bytes(t), "B=4\0C=3\0"s + kTail);
  EXPECT_EQ(dosmem_bytes(t.env_seg()), 256);  // removal keeps the block's size
  EXPECT_EQ(env_find(0, "C"), 4);
  EXPECT_EQ(env_find(0, "c"), -1);
  EXPECT_EQ(env_find(0, ""), -1);
}

TEST(EnvBlock, ReplaceKeepsStoredNameAndRefusesEntriesWithoutEquals) {
  ShellMachine t{ShellMachine::bare({"Ab=1", "NOEQ"})};
  EXPECT_EQ(env_replace(0, 0, nullptr, "long value"), 0);
  EXPECT_EQ(env_replace(0, 14, nullptr, "x"), 3);  // "NOEQ"
  EXPECT_EQ(used_bytes(t), "Ab=long value\0NOEQ\0"s + kTail);
}

// An offset that is not where a variable starts would tear the block apart
// (removing the zero in front of the terminator loses the count word).
TEST(EnvBlock, OffsetsInsideEntriesAreRefused) {
  ShellMachine t{ShellMachine::bare({"A=1", "B=2"})};
  std::string before = used_bytes(t);
  for (int off : {1, 3, 7, 8, 9, 200, -1}) {
    EXPECT_EQ(env_remove_entry(0, off), 1) << off;
    EXPECT_EQ(env_replace(0, off, "C", "3"), 1) << off;
    if (off != 8) {
      EXPECT_EQ(env_insert(0, off, "C", "3"), 1) << off;
    }
  }
  EXPECT_EQ(used_bytes(t), before);
  EXPECT_EQ(env_insert(0, 4, "C", "3"), 0);
  EXPECT_EQ(used_bytes(t), "A=1\0C=3\0B=2\0"s + kTail);
}

// Room is the block size minus the used size: an insertion may fill it to
// the last byte, a replacement must leave one byte over.
TEST(EnvBlock, RoomBoundaries) {
  ShellMachine t{ShellMachine::bare({"A=1"})};
  unsigned room = env_room(0);
  std::string before = used_bytes(t);

  std::string too_long(room - 3 + 1, 'v');  // X= value NUL is one byte more than the room
  EXPECT_EQ(env_insert(0, env_end(0), "X", too_long.c_str()), 1);
  EXPECT_EQ(used_bytes(t), before);

  // A=1 (4 bytes) grown by exactly the room is refused, by one byte less accepted.
  std::string grow_by_room(1 + room, 'g'), grow_by_less(room, 'g');
  EXPECT_EQ(env_replace(0, 0, nullptr, grow_by_room.c_str()), 1);
  EXPECT_EQ(used_bytes(t), before);
  EXPECT_EQ(env_replace(0, 0, nullptr, grow_by_less.c_str()), 0);
  EXPECT_EQ(env_room(0), 1u);
  EXPECT_EQ(env_replace(0, 0, nullptr, "1"), 0);

  std::string fills(room - 3, 'v');
  EXPECT_EQ(env_insert(0, env_end(0), "X", fills.c_str()), 0);
  EXPECT_EQ(env_room(0), 0u);
  EXPECT_EQ(value_of("X"), fills);
  EXPECT_EQ(env_assign("Y", "1"), -1);
  EXPECT_EQ(env_assign("X", nullptr), 0);
  EXPECT_EQ(used_bytes(t), before);
}

// Entries are limited to 32,767 bytes with their zero, whatever the room.
TEST(EnvBlock, EntrySizeLimit) {
  ShellMachine t{ShellMachine::bare({}, 0xFFF0)};
  std::string name(100, 'N');
  std::string at_limit(32765 - 100, 'v'), over(32766 - 100, 'v');
  EXPECT_EQ(env_insert(0, env_end(0), name.c_str(), over.c_str()), 1);
  EXPECT_EQ(env_end(0), 0);
  EXPECT_EQ(env_insert(0, env_end(0), name.c_str(), at_limit.c_str()), 0);
  EXPECT_EQ(env_entry_size(0, 0), 32767u);
  EXPECT_EQ(env_replace(0, 0, nullptr, (at_limit + "v").c_str()), 1);
  EXPECT_EQ(env_replace(0, 0, nullptr, "short"), 0);
  std::string huge_name(40000, 'N');
  EXPECT_EQ(env_update(0, huge_name.c_str(), "1"), 0);
  EXPECT_EQ(env_find(0, huge_name.c_str()), -1);
  EXPECT_EQ(value_of(name.c_str()), "short");
}

// Damaged blocks: every change is refused and nothing inside or behind the
// block (as far as a 16-bit offset reaches) is written.
TEST(EnvBlock, DamagedBlocksAreLeftAlone) {
  struct Case {
    const char* what;
    std::string content;  // laid over the block from offset 0
    int remove_a;         // env_assign("A", null): not found, or refused
  };
  std::string all_x(256, 'x');
  std::string count_past_end = "A=1\0\0\xFF\xFF"s + std::string(256 - 7, 'p');
  std::string many_empty = "A=1\0\0\x00\x10"s;  // 4096 empty strings in 256 bytes
  std::string path_cut = "A=1\0\0\1\0"s + std::string(256 - 7, 'p');
  std::string entry_cut = "A=1\0"s + std::string(256 - 4, 'e');
  Case cases[] = {
      {"no terminator", all_x, -2},
      {"count runs past the block", count_past_end, -1},
      {"empty strings run past the block", many_empty + std::string(256 - 7, '\0'), -1},
      {"program path not terminated", path_cut, -1},
      {"last entry not terminated", entry_cut, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShellMachine t{ShellMachine::bare()};
    uint16_t seg = t.env_seg();
    t.put(seg, 0, c.content);
    std::string before = t.bytes(uint16_t(seg - 1), 0, 0x10000);

    EXPECT_EQ(env_used(0), -1);
    EXPECT_EQ(env_room(0), 0u);
    EXPECT_EQ(env_update(0, "B", "2"), 0);
    EXPECT_EQ(env_assign("A", "22"), -1);
    EXPECT_EQ(env_assign("A", nullptr), c.remove_a);
    EXPECT_EQ(env_insert(0, 0, "B", "2"), 1);
    EXPECT_EQ(env_replace(0, 0, "B", "2"), 1);
    EXPECT_EQ(env_remove_entry(0, 0), 1);
    EXPECT_EQ(env_appended_string(0, 0), 0);
    EXPECT_EQ(env_set_size(0, 16), seg);  // no shrink without a known end
    EXPECT_EQ(t.bytes(uint16_t(seg - 1), 0, 0x10000), before);
  }
}

TEST(EnvBlock, NoEnvironment) {
  ShellMachine t{ShellMachine::bare({"A=1"})};
  t.set_env_seg(0);
  char name[] = "A";
  EXPECT_EQ(env_find(0, "A"), -1);
  EXPECT_EQ(env_match(0, name), ENV_M_NO_ENV);
  EXPECT_EQ(env_get(name), nullptr);
  EXPECT_EQ(env_assign("A", "1"), -4);
  EXPECT_EQ(env_set("A", ""), -4);
  EXPECT_EQ(env_for_each(0, [](void*, uint16_t, uint16_t) { return 1; }, nullptr), -1);
  EXPECT_EQ(env_appended_string(0, 0), 0);
}

TEST(EnvBlock, MatchFlagsAndStoredSpelling) {
  ShellMachine t{ShellMachine::bare({"Path=a", "PATH=b", "x=1", "X=2", "X=3", "dup=1", "dup=2", "MiXed=m"}, 512)};
  struct Case {
    const char* name;
    int flags;
    const char* name_after;
  } cases[] = {
      {"PATH", ENV_M_EXACT | ENV_M_CASE, "PATH"},
      {"path", ENV_M_CASE | ENV_M_CASE_AGAIN, "Path"},
      {"X", ENV_M_CASE | ENV_M_EXACT | ENV_M_EXACT_AGAIN, "X"},
      {"dup", ENV_M_EXACT | ENV_M_EXACT_AGAIN, "dup"},
      {"MIXED", ENV_M_CASE, "MiXed"},
      {"PAT", ENV_M_NOT_FOUND, "PAT"},
      {"none", ENV_M_NOT_FOUND, "none"},
  };
  for (const Case& c : cases) {
    char name[16];
    strcpy(name, c.name);
    EXPECT_EQ(env_match(0, name), c.flags) << c.name;
    EXPECT_STREQ(name, c.name_after);
  }
  EXPECT_EQ(env_match(0, nullptr), ENV_M_NULL);

  char path[] = "path", exact[] = "PATH", x[] = "X", dup[] = "dup";
  EXPECT_STREQ(env_get(path), "a");
  EXPECT_STREQ(env_get(exact), "b");
  EXPECT_EQ(env_get(x), nullptr);
  EXPECT_EQ(env_get(dup), nullptr);
}

TEST(Environ, PutResolvesLetterCase) {
  ShellMachine t{ShellMachine::bare({"a=5"})};
  char upper[] = "A=1", fresh[] = "newvar=1", no_eq[] = "novalue";
  EXPECT_EQ(env_put(upper), 0);
  EXPECT_STREQ(upper, "a=1");  // the '=' is back, the name took the stored case
  EXPECT_EQ(env_put(fresh), 0);
  EXPECT_EQ(env_put(no_eq), -1);
  EXPECT_EQ(env_set("gone", ""), -2);
  EXPECT_EQ(env_set("a", ""), 0);
  EXPECT_EQ(used_bytes(t), "NEWVAR=1\0"s + kTail);
}

TEST(EnvBlock, Sizing) {
  ShellMachine t{ShellMachine::bare({"A=1", "B=22"})};
  uint16_t seg = t.env_seg();
  uint16_t saved_flags = env_flags;

  // A shrink stops at the used size, rounded up to paragraphs.
  EXPECT_EQ(env_set_size(0, 16), seg);
  EXPECT_EQ(dosmem_bytes(seg), 32);
  // The shell's block follows the environment: growing fails in place.
  env_flags = ENV_UMB_FIRST;
  EXPECT_EQ(env_set_size(0, 1000), seg);
  EXPECT_EQ(dosmem_bytes(seg), 32);
  // With relocation the block moves and the PSP names the new one.
  env_flags |= ENV_RELOCATE;
  uint16_t moved = env_grow(0, 1000);
  EXPECT_NE(moved, 0);
  EXPECT_NE(moved, seg);
  EXPECT_EQ(t.env_seg(), moved);
  EXPECT_GE(dosmem_bytes(moved), 1032);
  EXPECT_EQ(used_bytes(t), "A=1\0B=22\0"s + kTail);
  EXPECT_EQ(mcb_read(uint16_t(seg - 1)).owner, 0);  // the old block is free

  EXPECT_EQ(env_set_size(0, 0), 0);
  EXPECT_EQ(t.env_seg(), 0);
  uint16_t fresh = env_set_size(0, 100);  // no block: a new empty one
  EXPECT_NE(fresh, 0);
  EXPECT_EQ(t.env_seg(), fresh);
  EXPECT_EQ(env_used(0), 3);
  env_flags = saved_flags;
}

}  // namespace
