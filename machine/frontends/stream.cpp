/*
 * Carries bytes between two host descriptors and the machine's teletype and keyboard. Output
 * gathers in `out_`, converted unless raw, and leaves in a flush once it is large or old enough,
 * or before the code waits for input or time. Input goes through `decoder_`, which keeps the keys
 * not yet taken, and `deliver` moves one at a time into an idle keyboard. A failed write or a
 * power-off ends the waiting loops.
 */
#include "machine/frontends/stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "machine/bios/pc.h"
#include "machine/frontends/host_write.h"
#include "machine/frontends/run_machine.h"
#include "machine/machine.h"
#include "machine/text/cp437.h"

namespace machine {

namespace {
constexpr size_t kFlushBytes = 1 << 16;
constexpr uint64_t kFlushUs = 50000;
}  // namespace

StreamFrontend::StreamFrontend(Machine& m, int in_fd, int out_fd, bool raw_cp437, bool keep_crlf)
    : m_(m), in_fd_(in_fd), out_fd_(out_fd), raw_(raw_cp437), keep_crlf_(raw_cp437 || keep_crlf) {
  // With the signal ignored, writing to a closed pipe fails with an error that `flush` can handle,
  // instead of killing the process.
  signal(SIGPIPE, SIG_IGN);
}

StreamFrontend::~StreamFrontend() {
  if (cr_held_ && !output_gone_) out_ += '\r';
  flush();
}

void StreamFrontend::output(const uint8_t* data, size_t n) {
  if (output_gone_) return;
  if (raw_) {
    out_.append(reinterpret_cast<const char*>(data), n);
  } else {
    // A CR waits for the next byte, which may come in a later call.
    for (size_t i = 0; i < n;) {
      // "A\r" then "\nB" in a second call comes out as "A\nB", while "\rX" keeps its CR.
      if (cr_held_) {
        cr_held_ = false;
        if (data[i] != '\n') out_ += '\r';
      }
      size_t plain = i;
      while (plain < n && data[plain] < 0x80 && (data[plain] != '\r' || keep_crlf_)) ++plain;
      out_.append(reinterpret_cast<const char*>(data) + i, plain - i);
      if (plain == n) break;
      uint8_t b = data[plain++];
      if (b == '\r') cr_held_ = true;
      else out_ += cp437::stream_utf8(b);
      i = plain;
    }
  }
  if (out_.size() >= kFlushBytes || m_.now_us() - last_flush_us_ >= kFlushUs) flush();
}

// A reader that has gone away ends the machine: nobody sees its output.
// One that reads nothing loses what the machine writes after its power-off.
void StreamFrontend::flush() {
  last_flush_us_ = m_.now_us();
  if (!out_.empty() && !output_gone_ &&
      !write_patiently(out_fd_, out_.data(), out_.size(), [this] { return m_.powered_off(); })) {
    output_gone_ = true;
    power_off_with_status(m_, status_of_signal(SIGPIPE));
  }
  out_.clear();
}

void StreamFrontend::read_input(int timeout_ms) {
  if (input_ended_) return;
  pollfd p{in_fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready < 0 && errno == EINTR) return;
  if (ready == 0) return;
  uint8_t buf[4096];
  ssize_t n = read(in_fd_, buf, sizeof buf);
  if (n > 0) decoder_.feed(buf, size_t(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_ended_ = true;
}

// True means the keyboard has a key, old or new. Once input has ended, the decoder is told to
// flush, so a sequence cut short still becomes a key.
bool StreamFrontend::deliver() {
  Pc& pc = m_.pc();
  if (!pc.keyboard_idle()) return true;
  auto key = decoder_.next(input_ended_);
  if (!key) return false;
  pc.type_key(key->code, key->mods);
  return true;
}

void StreamFrontend::poll_input(uint64_t timeout_us) {
  if (deliver()) return;
  read_input(int(timeout_us / 1000));
  deliver();
}

// Also looked at while a program runs without writing: what it wrote last
// goes out within kFlushUs all the same.
void StreamFrontend::poll_break() {
  if (!out_.empty() && m_.now_us() - last_flush_us_ >= kFlushUs) flush();
  read_input(0);
  if (!m_.pc().keyboard_idle()) return;
  auto key = decoder_.peek(input_ended_);
  // Other keys stay in the decoder, in order, until a program asks for input.
  if (key && key::is_break(key->code)) deliver();
}

bool StreamFrontend::at_input_end() {
  flush();
  for (;;) {
    if (deliver()) return false;
    if (input_ended_) return !decoder_.pending();
    if (m_.powered_off()) return false;
    // Waiting in slices of 100 ms lets the loop notice a power-off.
    read_input(100);
  }
}

bool StreamFrontend::typed_ahead() {
  read_input(0);
  return !m_.pc().keyboard_idle() || decoder_.pending();
}

void StreamFrontend::wait_us(Machine& m, uint64_t us) {
  flush();
  if (m.virtual_time()) {
    m.wait_us(us);
    return;
  }
  uint64_t end = m.now_us() + us;
  for (uint64_t now = m.now_us(); now < end && !m.powered_off(); now = m.now_us()) {
    uint64_t left = end - now;
    // With 2500 us left this polls for 2 ms, and `usleep` then covers the rest below a
    // millisecond.
    int ms = int(std::min<uint64_t>(left / 1000, 100));
    if (ms == 0) {
      usleep(useconds_t(left));
      break;
    }
    poll(nullptr, 0, ms);
  }
}

}  // namespace machine
