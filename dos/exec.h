// Running a DOS program and waiting for it: the command tail, the two parsed
// FCBs and the parameter block that DOS exec (4B00h) takes, and the child's
// exit code afterwards.
#pragma once
#include <cstdint>

// Runs `cmd` (the program's path as the search returned it) with the argument
// text `cmdLine`; env_seg 0 gives the child a copy of the shell's environment.
// The DOS error of a start that failed (2, 8, 11, ...) or the program's exit
// code (0-255). A child ended by Ctrl-C sets break_seen.
int exec(const char* cmd, const char* cmdLine, uint16_t env_seg);

// The DOS error of the last exec's start, 0 when its program ran (exec's
// result alone does not tell the two apart).
int exec_start_error();

// DOS 4B00h with DS:DX = the ASCIIZ path and ES:BX = the parameter block:
// 0, or the DOS error code.
int exec_raw(uint16_t path_seg, uint16_t path_off, uint16_t block_seg, uint16_t block_off);
