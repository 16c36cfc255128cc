// Helpers of the small built-in commands that other modules use.
#pragma once

// The heap check run before each prompt and by the message loader: a damaged
// heap ends the shell with exit code 3; with debug output on it prints the
// free memory.
void check_heap();
// VER's banner: a blank line, then the shell's name and version.
void show_version_banner();
// The `?` command's list of internal commands and features.
void show_command_list();
// 1 for "on", 0 for "off" (any case), -1 for anything else.
int on_off_word(const char* s);
