// The command tail that DOS passes to the shell, made from the host's
// argument vector so that each host argument stays one word of the shell.
#pragma once
#include <string>
#include <vector>

// The arguments, each behind one blank. An argument that holds a blank, a
// control character or a quote is quoted (see quote_shell_word). A single
// argument behind /C or /K is the command line itself, as with `sh -c`.
std::string shell_tail(const std::vector<std::string>& args);

// `word` written so that the shell's word scanner takes it as one word: as
// it is when it needs no quotes, else in double quotes, reopened where the
// word would end and closed with the quote it ends in.
std::string quote_shell_word(const std::string& word);
