// The internal command handlers. Each takes the writable rest of the command
// line and returns a 16-bit status (0 for success). Commands that share a
// handler (chdir, erase, lh, mkdir, rename, rmdir) use the one named first.
#pragma once

namespace builtin {

int alias(char* args);
int beep(char* args);
int break_(char* args);
int call(char* args);
int cd(char* args);
int cls(char* args);
int copy(char* args);
int ctty(char* args);
int date(char* args);
int del(char* args);
int dir(char* args);
int doskey(char* args);
int echo(char* args);
int exit_(char* args);
int for_(char* args);
int goto_(char* args);
int history(char* args);
int if_(char* args);
int loadfix(char* args);
int loadhigh(char* args);
int md(char* args);
int path(char* args);
int pause(char* args);
int prompt(char* args);
int rd(char* args);
int rem(char* args);
int ren(char* args);
int set(char* args);
int shift(char* args);
int time(char* args);
int truename(char* args);
int type(char* args);
int ver(char* args);
int verify(char* args);
int vol(char* args);
int question(char* args);
int qxdebug(char* args);

}  // namespace builtin
