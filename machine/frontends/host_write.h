// Writing a front end's output to the host: a reader that is slow to read
// is waited for, but once `give_up` says the output is no longer wanted (the
// machine is powered off) a reader that takes nothing for a second loses
// the rest. Output goes in pieces that a pipe or terminal with room takes
// whole, so that no write blocks past a signal.
#pragma once
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <functional>

namespace machine {

// false when the output is gone (the reader closed it, or another error).
inline bool write_patiently(int fd, const char* s, size_t n, const std::function<bool()>& give_up) {
  constexpr int kWaitMs = 50, kGiveUpMs = 1000;
  int idle_ms = 0;
  while (n > 0) {
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, kWaitMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      if (give_up() && (idle_ms += kWaitMs) >= kGiveUpMs) return true;
      continue;
    }
    idle_ms = 0;
    ssize_t w = write(fd, s, std::min<size_t>(n, PIPE_BUF));
    if (w > 0) {
      s += w;
      n -= size_t(w);
    } else if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace machine
