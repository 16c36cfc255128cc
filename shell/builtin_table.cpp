// The internal command table: alphabetical but for its last three rows;
// lookup takes the first row whose name matches. Rows whose command has not
// been written yet stay commented out until it lands.
#include "shell/builtins.h"
#include "shell/shell.h"

using namespace builtin;

const builtin_entry builtin_table[] = {
    {"alias", 0, alias, 86},
    {"beep", 0, beep, 87},
    {"break", 0, break_, 88},
    {"call", 6, call, 89},
    {"cd", 2, cd, 90},
    {"chdir", 2, cd, 90},
    {"cls", 0, cls, 92},
    {"copy", 2, copy, 94},
    {"ctty", 0, ctty, 95},
    {"date", 0, date, 96},
    {"del", 2, del, 97},
    {"dir", 2, dir, 98},
    {"doskey", 0, doskey, 99},
    {"echo", 1, echo, 100},
    {"erase", 2, del, 97},
    {"exit", 0, exit_, 101},
    {"for", 0, for_, 102},
    {"goto", 4, goto_, 103},
    {"history", 0, history, 104},
    {"if", 0, if_, 105},
    {"lh", 2, loadhigh, 106},
    {"loadfix", 2, loadfix, 107},
    {"loadhigh", 2, loadhigh, 106},
    {"md", 2, md, 108},
    {"mkdir", 2, md, 108},
    {"path", 0, path, 109},
    {"pause", 0, pause, 110},
    {"prompt", 0, prompt, 111},
    {"rd", 2, rd, 112},
    {"rem", 0, rem, 113},
    {"ren", 2, ren, 114},
    {"rename", 2, ren, 114},
    {"rmdir", 2, rd, 112},
    {"set", 0, set, 115},
    {"shift", 4, shift, 116},
    {"time", 0, time, 117},
    {"truename", 2, truename, 118},
    {"type", 2, type, 119},
    {"ver", 0, ver, 120},
    {"verify", 0, verify, 121},
    {"vol", 0, vol, 123},
    {"?", 0, question, 124},
    {"qxdebug", 0, qxdebug, 122},
    {nullptr, 0, nullptr, 0},
};
