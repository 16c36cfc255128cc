#include "app/shell_tail.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "shell/cmdline.h"
#include "shell/redir.h"

namespace {

// How the shell's three scanners read a word, one character at a time:
//  - the word scanner ends the word at a blank, a '/' or (unless the word is
//    a switch) ',' or ';' outside quotes; inside quotes the awaited quote
//    ends them and another quote character becomes the awaited one;
//  - the quote remover drops a quote and everything up to the same quote
//    again, keeping what lies between;
//  - the pipe and redirection splitter takes '"' and '\'' (not '`') as
//    quotes, each ended by its own kind, and acts on '|', '<', '>' outside.
struct Scan {
  char word = 0;   // the quote the word scanner awaits, or 0
  bool option = false;  // the word being scanned is a switch
  char strip = 0;  // the quote the quote remover is inside, or 0
  char pipe = 0;   // the quote the splitter is inside, or 0

  int index() const {
    auto q = [](char c) { return c == '"' ? 1 : c == '\'' ? 2 : c == '`' ? 3 : 0; };
    return ((q(word) * 2 + option) * 4 + q(strip)) * 4 + q(pipe);
  }
};
constexpr int kScans = 4 * 2 * 4 * 4;
constexpr char kQuotes[] = {'"', '\'', '`'};

void word_sees(Scan& s, unsigned char c) {
  if (s.word) {
    if (c == s.word) s.word = 0;
    else if (is_quote(c)) s.word = char(c);
  } else if (is_quote(c)) {
    s.word = char(c);
  } else if (c == '/') {
    s.option = true;  // the word ends and a switch begins
  }
}

void pipe_sees(Scan& s, char c) {
  if (s.pipe) {
    if (c == s.pipe) s.pipe = 0;
  } else if (c == '"' || c == '\'') {
    s.pipe = c;
  }
}

// `c` written as a character of the word: false when a scanner would take
// it otherwise (end the word there, remove it as a quote, split the line).
bool write_literal(Scan& s, unsigned char c) {
  if (s.strip ? c == uint8_t(s.strip) : is_quote(c)) return false;
  if (!s.word && (is_blank(c) || (!s.option && (c == ',' || c == ';')))) return false;
  if (!s.pipe && (c == '|' || c == '<' || c == '>')) return false;
  if (!s.word && c == '/' && s.strip) return false;  // the switch's word would lose the quote
  word_sees(s, c);
  pipe_sees(s, char(c));
  return true;
}

// `q` written as a quote that the quote remover drops.
void write_quote(Scan& s, char q) {
  s.strip = s.strip ? 0 : q;
  word_sees(s, uint8_t(q));
  pipe_sees(s, q);
}

bool may_end(const Scan& s, bool last) { return last || (!s.word && !s.pipe); }

// `written` read as the scanners read it gives back `word`.
bool writes(const std::string& written, const std::string& word, bool last) {
  Scan s;
  std::string kept;
  for (char c : written) {
    if (s.strip ? c == s.strip : is_quote(uint8_t(c))) {
      write_quote(s, c);
    } else {
      if (!write_literal(s, uint8_t(c))) return false;
      kept += c;
    }
  }
  return kept == word && may_end(s, last);
}

// The shortest writing, found breadth first over (characters of `word`
// written, scanner states).
std::optional<std::string> search(const std::string& word, bool last) {
  struct Node {
    size_t done;
    Scan scan;
    int from;  // index of the node before, -1 at the start
    char put;
  };
  std::vector<Node> nodes;
  std::vector<std::array<bool, kScans>> seen(word.size() + 1, std::array<bool, kScans>{});
  std::deque<int> queue;
  auto visit = [&](size_t done, Scan s, int from, char put) {
    if (seen[done][s.index()]) return;
    seen[done][s.index()] = true;
    nodes.push_back({done, s, from, put});
    queue.push_back(int(nodes.size() - 1));
  };
  visit(0, Scan{}, -1, 0);
  while (!queue.empty()) {
    int at = queue.front();
    queue.pop_front();
    Node n = nodes[size_t(at)];
    if (n.done == word.size() && may_end(n.scan, last)) {
      std::string out;
      for (int i = at; nodes[size_t(i)].from >= 0; i = nodes[size_t(i)].from)
        out.insert(out.begin(), nodes[size_t(i)].put);
      return out;
    }
    for (char q : kQuotes) {
      if (n.scan.strip && n.scan.strip != q) continue;
      Scan s = n.scan;
      write_quote(s, q);
      visit(n.done, s, at, q);
    }
    if (n.done < word.size()) {
      Scan s = n.scan;
      if (write_literal(s, uint8_t(word[n.done]))) visit(n.done + 1, s, at, word[n.done]);
    }
  }
  return std::nullopt;
}

// What the shell itself makes of `written`: the words its scanner finds,
// quotes removed, run together; a word after the first must be a switch.
bool reads_back(const std::string& written, const std::string& word) {
  int argc = 0;
  char** argv = split_args(written.c_str(), &argc);
  if (!argv) return false;
  std::string joined;
  bool ok = argc >= 1;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && argv[i][0] != '/') ok = false;
    joined += argv[i];
  }
  free_args(argv);
  return ok && joined == word;
}

// The line is one command without redirections for the pipe splitter.
bool splits_into_one(const std::string& line) {
  std::string copy = line;
  char *in = nullptr, *out = nullptr;
  unsigned flags = 0;
  int stages = split_redirections(copy.data(), &in, &out, &flags);
  bool one = stages == 1 && !in && !out && copy == line;
  free(in);
  free(out);
  return one;
}

bool is_command_switch(const std::string& a) {
  return strcasecmp(a.c_str(), "/C") == 0 || strcasecmp(a.c_str(), "/K") == 0;
}

}  // namespace

std::optional<std::string> quote_shell_word(const std::string& word, bool last) {
  if (word.empty()) return std::string("\"\"");
  for (char c : word)
    if (is_control(uint8_t(c))) return std::nullopt;
  // The word as it is or in one pair of quotes where that does, as a user
  // would write it (ECHO and programs see the text as it is written); else
  // the shortest writing, with a quote left open to the end of the line as
  // the last resort.
  std::optional<std::string> written;
  for (const std::string& w : {word, '"' + word + '"', '\'' + word + '\'', '`' + word + '`'})
    if (!written && writes(w, word, last)) written = w;
  if (!written) written = search(word, false);
  if (!written && last) written = search(word, true);
  if (!written || !reads_back(*written, word)) return std::nullopt;
  return written;
}

std::optional<std::string> shell_tail(const std::vector<std::string>& args, std::string* error) {
  std::string tail;
  size_t command = std::string::npos;  // where the words behind /C or /K begin
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 == args.size() && i > 0 && is_command_switch(args[i - 1])) {
      tail += " " + args[i];  // the command line itself
      break;
    }
    std::optional<std::string> w = quote_shell_word(args[i], i + 1 == args.size());
    if (!w) {
      bool control = std::any_of(args[i].begin(), args[i].end(),
                                 [](char c) { return is_control(uint8_t(c)); });
      *error = "the shell argument '" + args[i] + "' cannot be passed as one DOS word" +
               (control ? " (it holds a control character)" : "");
      return std::nullopt;
    }
    if (command == std::string::npos && i > 0 && is_command_switch(args[i - 1]))
      command = tail.size();
    tail += " " + *w;
  }
  if (command != std::string::npos && !splits_into_one(tail.substr(command))) {
    *error = "the shell arguments cannot be passed without the shell taking a pipe or "
             "redirection in them";
    return std::nullopt;
  }
  return tail;
}
