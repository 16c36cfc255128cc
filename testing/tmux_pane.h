// A tmux pane of a server of its own, for tests that run a program in a real
// terminal: keys typed with send-keys, the pane (and its history) read back.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace tessera_testing {

inline std::string shell_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

class TmuxPane {
 public:
  // Starts `command` (a shell command line) in a cols x rows window; the
  // pane stays after it ends. ok() is false when tmux is missing or cannot
  // start a session on this host.
  TmuxPane(const std::string& dir, const std::string& command, int cols, int rows)
      : tmux_("tmux -S " + dir + "/tmux.sock -f /dev/null ") {
    if (shell_output("command -v tmux").empty()) return;
    shell_output(tmux_ + "new-session -d -x " + std::to_string(cols) + " -y " +
                 std::to_string(rows) + " \"sh -c '" + command + "; sleep 300'\"");
    shell_output(tmux_ + "set-option -g history-limit 5000 2>/dev/null");
    ok_ = !shell_output(tmux_ + "has-session 2>/dev/null && echo up").empty();
  }
  ~TmuxPane() { shell_output(tmux_ + "kill-server 2>/dev/null"); }

  bool ok() const { return ok_; }
  // Keys by tmux name ("Enter C-q Left"), or text typed as it stands.
  void keys(const std::string& k) { shell_output(tmux_ + "send-keys " + k); }
  void type(const std::string& text) { shell_output(tmux_ + "send-keys -l '" + text + "'"); }
  void resize(int cols, int rows) {
    shell_output(tmux_ + "resize-window -x " + std::to_string(cols) + " -y " +
                 std::to_string(rows));
  }
  // The visible pane, or with history the scrollback above it too; with
  // escapes, the colours and attributes as escape sequences.
  std::string screen(bool history = false, bool escapes = false) {
    return shell_output(tmux_ + "capture-pane -p" + (history ? " -S -" : "") +
                        (escapes ? " -e" : ""));
  }
  // Row r of the visible pane ("" past the end).
  std::string row(int r) {
    std::stringstream s(screen());
    std::string line;
    for (int i = 0; i <= r; ++i)
      if (!std::getline(s, line)) return "";
    return line;
  }
  // The cursor as "x,y\n", counted from 0.
  std::string cursor() { return display("#{cursor_x},#{cursor_y}"); }
  // A tmux format of the pane ("#{cursor_flag}"), with its line end.
  std::string display(const std::string& format) {
    return shell_output(tmux_ + "display -p '" + format + "'");
  }
  // Waits until the visible pane holds the text.
  bool shows(const std::string& text) {
    return wait_for([&] { return screen().find(text) != std::string::npos; });
  }
  // Polls until cond holds: the program and tmux run on their own time, and
  // a loaded machine (a sanitizer build, parallel tests) is slow.
  static bool wait_for(const std::function<bool()>& cond, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
  }

 private:
  std::string tmux_;
  bool ok_ = false;
};

}  // namespace tessera_testing
