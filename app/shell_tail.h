// The command tail that DOS passes to the shell, made from the host's
// argument vector so that each host argument stays one word of the shell.
#pragma once
#include <optional>
#include <string>
#include <vector>

// The arguments, each behind one blank, each written as quote_shell_word
// does. A single argument behind /C or /K is the command line itself, as
// with `sh -c`. Null, with the reason in *error, when an argument cannot be
// carried (see quote_shell_word).
std::optional<std::string> shell_tail(const std::vector<std::string>& args, std::string* error);

// `word` written so that the shell gives it back whole: its word scanner
// finds one word (a switch glued on with '/' stays a switch of its own), the
// quotes it removes leave exactly `word`, and no '|', '<' or '>' in it is a
// pipe or a redirection. The shortest such writing; null when there is none
// (a control character, which the shell turns into a blank). `last`: nothing
// follows on the line, so a quote may stay open to its end.
std::optional<std::string> quote_shell_word(const std::string& word, bool last = false);
