/*
 * Checks the message loader on an emulated shell machine whose COMSPEC decides which file is tried
 * first. The tests swap or damage the shell's file and STRINGS.DAT, then compare the fetched
 * texts, the loaded segment and the number of memory blocks the shell owns. Printed output is
 * caught by redirecting handle 1 to a file. A last test runs the whole shell to see whether the
 * catalogue stays in memory while a program runs.
 */
#include "shell/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/dosapi.h"
#include "dos/dosmem.h"
#include "dos/int86.h"
#include "messages/catalogue.h"
#include "testing/run_tessera.h"
#include "testing/screen_matchers.h"
#include "testing/shell_machine.h"

using tessera_testing::HasSubstr;

namespace {

using tessera_testing::ShellMachine;
using tessera_testing::TempDir;

// The directory of comspec is also where the loader looks for STRINGS.DAT, so this one value
// steers both sources.
ShellMachine::Options with_comspec(const std::string& comspec) {
  ShellMachine::Options o;
  o.env = {"PATH=Z:\\", "COMSPEC=" + comspec};
  return o;
}

// Read in binary, so that sizes and offsets match the file; a file that cannot be opened yields an
// empty string.
std::string zdrive_file(const std::string& name) {
  std::ifstream in(std::string(TESSERA_ZDRIVE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Takes over the heap copy and frees it. A null result shows up as "(null)" rather than crashing
// the comparison.
std::string fetched(unsigned n) {
  char* s = fetch_message(n);
  std::string text = s ? s : "(null)";
  std::free(s);
  return text;
}

// What `body` writes to standard output, caught in a file on drive C:.
std::string output_of(ShellMachine& sm, const std::function<void()>& body) {
  // Handle 1 is kept as a duplicate so it can be put back. Putting it back also closes the last
  // handle on OUT.TXT, which has to happen before the file is read.
  int saved = dos_dup(1);
  int file = dos_create("C:\\OUT.TXT");
  dos_dup2(file, 1);
  dos_close(file);
  body();
  dos_dup2(saved, 1);
  dos_close(saved);
  return sm.c.read("OUT.TXT");
}

// Blocks of the arena owned by the shell's process.
int shell_blocks(uint16_t psp) {
  struct Count {
    uint16_t psp;
    int n;
  } count{psp, 0};
  // A lambda without captures gets its counter through arg. It returns 0 for a match too, because
  // the count needs the walk to go through the whole arena.
  arena_walk(
      [](void* arg, uint16_t header) -> uint16_t {
        auto* c = static_cast<Count*>(arg);
        if (mcb_read(header).owner == c->psp) ++c->n;
        return 0;
      },
      &count);
  return count.n;
}

TEST(Messages, EveryTextComesBackFromTheExecutable) {
  ShellMachine sm(with_comspec("Z:\\COMMAND.COM"));
  for (unsigned n = 0; n < MSG_COUNT; ++n) EXPECT_EQ(fetched(n), catalogue_texts[n]) << n;
  ASSERT_NE(msg_segment, 0);
  // A block's control header occupies the paragraph just before it, hence segment minus 1.
  mcb block = mcb_read(uint16_t(msg_segment - 1));
  EXPECT_EQ(block.size, 1097);
  EXPECT_EQ(block.owner, sm.psp);
  EXPECT_EQ(std::string(block.name, 8), std::string(mcb_read(uint16_t(sm.psp - 1)).name, 8));
}

TEST(Messages, SourceChoiceBetweenExecutableAndStringsDat) {
  std::string strings = zdrive_file("STRINGS.DAT");
  std::string bad_id = strings;
  // Flipping one bit is certain to change the byte, so the identifier cannot match by chance.
  bad_id[3] ^= 0x20;
  // The catalogue, identifier included, forms the tail of COMMAND.COM. Cutting off as many bytes
  // as STRINGS.DAT has leaves a valid MZ image with nothing behind it.
  std::string stub_only = zdrive_file("COMMAND.COM").substr(0, zdrive_file("COMMAND.COM").size() -
                                                                    strings.size());
  const struct {
    const char* what;
    std::string shell_file;  // C:\SHELL.COM, not written when empty
    std::string strings_dat; // C:\STRINGS.DAT, not written when empty
    bool loads;
  } cases[] = {
      {"missing shell file, STRINGS.DAT beside it", "", strings, true},
      {"shell file that is no MZ executable", "plain text", strings, true},
      {"executable without a catalogue", stub_only, strings, true},
      {"executable with a damaged identifier", stub_only + bad_id, "", false},
      {"nothing usable anywhere", stub_only, bad_id, false},
      {"STRINGS.DAT cut short", "", strings.substr(0, 9000), false},
  };
  for (const auto& c : cases) {
    ShellMachine sm(with_comspec("C:\\SHELL.COM"));
    if (!c.shell_file.empty()) sm.c.write("SHELL.COM", c.shell_file);
    if (!c.strings_dat.empty()) sm.c.write("STRINGS.DAT", c.strings_dat);
    // Counted before the fetch to catch leaks. The STRINGS.DAT cut to 9000 bytes has a good
    // identifier, so a block is allocated before the read falls short, and it must be gone
    // afterwards.
    int blocks = shell_blocks(sm.psp);
    EXPECT_EQ(fetched(16), c.loads ? "Bad command or filename.\n" : "Error #16\n") << c.what;
    EXPECT_EQ(msg_segment != 0, c.loads) << c.what;
    EXPECT_EQ(shell_blocks(sm.psp), blocks + (c.loads ? 1 : 0)) << c.what;
  }
}

TEST(Messages, AnyIdentifierByteWrongMeansNoCatalogue) {
  std::string strings = zdrive_file("STRINGS.DAT");
  for (int i = 0; i < MSG_ID_LEN; ++i) {
    // NONE.COM does not exist, so the damaged STRINGS.DAT is the only source left.
    ShellMachine sm(with_comspec("C:\\NONE.COM"));
    std::string damaged = strings;
    damaged[i] = char(damaged[i] + 1);
    sm.c.write("STRINGS.DAT", damaged);
    EXPECT_EQ(fetched(12), "Error #12\n") << i;
  }
}

TEST(Messages, NumbersBeyondTheCatalogueGetTheSubstitute) {
  ShellMachine sm(with_comspec("Z:\\COMMAND.COM"));
  // Both numbers fail the range check before an index access. For 65535 the entry position, 262140
  // cut to 16 bits, would be 0xFFFC, far outside the index.
  EXPECT_EQ(fetched(125), "Error #125\n");
  EXPECT_EQ(fetched(65535), "Error #65535\n");
}

TEST(Messages, DamagedIndexEntryGivesTheSubstitute) {
  ShellMachine sm(with_comspec("Z:\\COMMAND.COM"));
  ASSERT_NE(load_messages(), 0);
  // Length 0, and a text that would run past the end of the text area.
  dos::pokew(msg_segment, 40 * 4 + 2, 0);
  // Entry 41 starts at 41 * 4 = 164 with its offset word; 0xFF00 lies beyond the text area
  // whatever length is stored.
  dos::pokew(msg_segment, 41 * 4, 0xFF00);
  EXPECT_EQ(fetched(40), "Error #40\n");
  EXPECT_EQ(fetched(41), "Error #41\n");
  // The intact neighbour still loads: damage is judged entry by entry.
  EXPECT_EQ(fetched(42), catalogue_texts[42]);
}

TEST(Messages, LineVariantDropsTheLastCharacter) {
  ShellMachine sm(with_comspec("Z:\\COMMAND.COM"));
  char* s = fetch_message_line(69);
  EXPECT_STREQ(s, "Press any key to continue . . .");
  std::free(s);
}

TEST(Messages, FreedBlockIsLoadedAgainOnDemand) {
  ShellMachine sm(with_comspec("Z:\\COMMAND.COM"));
  // Taken before the first load, so that equality after free_messages proves the block went back
  // to DOS.
  int blocks = shell_blocks(sm.psp);
  ASSERT_NE(load_messages(), 0);
  free_messages();
  EXPECT_EQ(msg_segment, 0);
  EXPECT_EQ(shell_blocks(sm.psp), blocks);
  // No explicit load here: the fetch itself has to bring the catalogue back.
  EXPECT_EQ(fetched(11), "Path not found.\n");
  EXPECT_NE(msg_segment, 0);
}

TEST(Messages, ShowMessageFormatsAndKeepsHelpPercentSigns) {
  ShellMachine sm(with_comspec("Z:\\COMMAND.COM"));
  // The fetched text ends in "\n"; on standard output it arrives as "\r\n".
  EXPECT_EQ(output_of(sm, [] { show_message(13, "A.TXT"); }), "File not found. - A.TXT\r\n");
  std::string for_help = output_of(sm, [] { show_message(102); });
  EXPECT_THAT(for_help, HasSubstr("FOR %variable IN (set)"));
  // The help text passes through the printf code without arguments. The first "%v" starts no valid
  // conversion, so the rest is written as it stands and "%%variable" keeps both signs.
  EXPECT_THAT(for_help, HasSubstr("specify %%variable instead\r\nof %variable.\r\n"));
  EXPECT_THAT(output_of(sm, [] { show_message(99); }), HasSubstr("%1-%9"));
  // The substitute is printed through the same path as a catalogue text.
  EXPECT_EQ(output_of(sm, [] { show_message(300); }), "Error #300\r\n");
}

TEST(Messages, ReportRoutinesPrintTheirMessages) {
  ShellMachine sm(with_comspec("Z:\\COMMAND.COM"));
  // 70000 does not fit in 16 bits, so its row fails if the line number is narrowed on the way.
  // Status 3 stands for values without a case of their own.
  const struct {
    std::function<void()> call;
    const char* out;
  } cases[] = {
      {[] { err_syntax(nullptr); }, "Syntax error.\r\n"},
      {[] { err_syntax("IF: missing command"); }, "Syntax error. - IF: missing command\r\n"},
      {[] { err_env_status(-1, "X"); }, "Can not set environment variable \"X\".\r\nEnvironment full?\r\n"},
      {[] { err_env_status(-2, "X"); }, "Environment variable \"X\" not found.\r\n"},
      {[] { err_env_status(-4, "X"); }, "No environment. Maybe memory short. Specify /E option.\r\n"},
      {[] { err_env_status(0, "X"); }, ""},
      {[] { err_env_status(3, "X"); }, "Syntax error.\r\n"},
      {[] { err_batch_line_too_long("B.BAT", 70000L); }, "Line #70000 in batchfile 'B.BAT' too long.\r\n"},
      {[] { err_label_not_found("B.BAT", "END"); }, "Batchfile \"B.BAT\" does not contain label \"END\".\r\n"},
      {[] { show_copy_pair("A", "B", 0); }, "A => B\r\n"},
      {[] { show_copy_pair("A", "B", 1); }, "A =>> B\r\n"},
      {[] { err_invalid_switch("X"); }, "Invalid switch. - /X\r\n"},
      {[] { err_comspec_not_qualified("C:\\X"); },
       "The path to COMMAND.COM must be fully qualified!\r\nThat means including drive letter and "
       "beginning with a backslash.\r\nFor example: C:\\QXOS\r\n\r\nCOMMAND.COM assumes this path "
       "now:\r\nC:\\X\r\n"},
  };
  // OUT.TXT is created anew for each row, so a routine that prints nothing gives an empty string,
  // as status 0 must.
  for (const auto& c : cases) EXPECT_EQ(output_of(sm, c.call), c.out);
}

// A program that looks for the catalogue's block while it runs: the block is
// released for it unless /MSG keeps it, and the next message loads it again.
TEST(Messages, BlockStaysDuringProgramsOnlyWithMsgOption) {
  TempDir c;
  std::ifstream prog(std::string(TESSERA_DOSPROG_DIR) + "/CATBLOCK.COM", std::ios::binary);
  c.write("CATBLOCK.COM", {std::istreambuf_iterator<char>(prog), {}});
  // foo is no command, so its error message loads the catalogue just before catblock looks for it;
  // echo %? then prints catblock's exit code. The second round shows that messages still work
  // after the release.
  const std::string lines = "foo\ncatblock\necho %?\nfoo\ncatblock\necho %?\n";
  const struct {
    std::vector<std::string> args;
    const char* held;  // error level of CATBLOCK: 1 when it saw the block
  } cases[] = {{{"/K", "rem"}, "0"}, {{"/MSG", "/K", "rem"}, "1"}};
  for (const auto& t : cases) {
    auto r = tessera_testing::run_tessera_on(c.path(), t.args, lines);
    std::string once = "C:\\>foo\r\nBad command or filename.\r\n\r\nC:\\>catblock\r\n\r\n"
                       "C:\\>echo %?\r\n" + std::string(t.held) + "\r\n\r\n";
    EXPECT_EQ(r.out, "\r\n" + once + once + "C:\\>") << t.args[0];
  }
}

}  // namespace
