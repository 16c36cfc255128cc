// The internal command table: alphabetical but for its last three rows;
// lookup takes the first row whose name matches.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "messages/msg.h"
#include "shell/builtins.h"
#include "shell/shell.h"

using namespace builtin;

// Names are in lower case because find_builtin compares exact bytes; dispatch_command lowers the
// typed word first. The second column holds flags whose low two bits tell dispatch_command where
// the arguments may start: call's 6 gives 2 there, the same as cd's 2. The null row at the end is
// not counted in kRows.
constexpr builtin_entry builtin_table[] = {
    {"alias", 0, alias, M86_HELP_ALIAS},
    {"beep", 0, beep, M87_HELP_BEEP},
    {"break", 0, break_, M88_HELP_BREAK},
    {"call", 6, call, M89_HELP_CALL},
    {"cd", 2, cd, M90_HELP_CD},
    {"chdir", 2, cd, M90_HELP_CD},
    {"cls", 0, cls, M92_HELP_CLS},
    {"copy", 2, copy, M94_HELP_COPY},
    {"ctty", 0, ctty, M95_HELP_CTTY},
    {"date", 0, date, M96_HELP_DATE},
    {"del", 2, del, M97_HELP_DEL},
    {"dir", 2, dir, M98_HELP_DIR},
    {"doskey", 0, doskey, M99_HELP_DOSKEY},
    {"echo", 1, echo, M100_HELP_ECHO},
    {"erase", 2, del, M97_HELP_DEL},
    {"exit", 0, exit_, M101_HELP_EXIT},
    {"for", 0, for_, M102_HELP_FOR},
    {"goto", 4, goto_, M103_HELP_GOTO},
    {"history", 0, history, M104_HELP_HISTORY},
    {"if", 0, if_, M105_HELP_IF},
    {"lh", 2, loadhigh, M106_HELP_LOADHIGH},
    {"loadfix", 2, loadfix, M107_HELP_LOADFIX},
    {"loadhigh", 2, loadhigh, M106_HELP_LOADHIGH},
    {"md", 2, md, M108_HELP_MD},
    {"mkdir", 2, md, M108_HELP_MD},
    {"path", 0, path, M109_HELP_PATH},
    {"pause", 0, pause, M110_HELP_PAUSE},
    {"prompt", 0, prompt, M111_HELP_PROMPT},
    {"rd", 2, rd, M112_HELP_RD},
    {"rem", 0, rem, M113_HELP_REM},
    {"ren", 2, ren, M114_HELP_REN},
    {"rename", 2, ren, M114_HELP_REN},
    {"rmdir", 2, rd, M112_HELP_RD},
    {"set", 0, set, M115_HELP_SET},
    {"shift", 4, shift, M116_HELP_SHIFT},
    {"time", 0, time, M117_HELP_TIME},
    {"truename", 2, truename, M118_HELP_TRUENAME},
    {"type", 2, type, M119_HELP_TYPE},
    {"ver", 0, ver, M120_HELP_VER},
    {"verify", 0, verify, M121_HELP_VERIFY},
    {"vol", 0, vol, M123_HELP_VOL},
    {"?", 0, question, M124_HELP_QUESTION},
    {"qxdebug", 0, qxdebug, M122_HELP_QXDEBUG},
    {nullptr, 0, nullptr, 0},
};

namespace {

// Rows chained by first letter, in table order: a lookup for every command
// line compares only the names that can match.
constexpr int kRows = int(std::size(builtin_table)) - 1;
// Row numbers are stored in an int8_t, so the table must stay within 128 rows; -1 ends a chain.
struct Chains {
  int8_t head[256], next[kRows];
};

// Goes from the last row to the first and puts each row at the head of its chain, which leaves the
// chains in table order. For 'c' the head is row 3 (call), then 4 (cd), 5 (chdir) and so on to 8
// (ctty), whose next is -1.
constexpr Chains chain_rows() {
  Chains c{};
  for (int8_t& h : c.head) h = -1;
  for (int i = kRows - 1; i >= 0; --i) {
    auto letter = static_cast<unsigned char>(builtin_table[i].name[0]);
    c.next[i] = c.head[letter];
    c.head[letter] = int8_t(i);
  }
  return c;
}
constexpr Chains kChains = chain_rows();

}  // namespace

// An empty name finds nothing, since no row starts with a NUL and that head stays -1;
// dispatch_command relies on this when a quote follows the command word. The unsigned char cast
// keeps bytes from 80h up from becoming negative indexes.
const builtin_entry* find_builtin(const char* name) {
  for (int i = kChains.head[static_cast<unsigned char>(name[0])]; i >= 0; i = kChains.next[i])
    if (std::strcmp(builtin_table[i].name, name) == 0) return &builtin_table[i];
  return nullptr;
}
