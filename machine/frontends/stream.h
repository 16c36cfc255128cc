// The stream front end, for scripts and pipes: keys come from a byte stream
// (LF and CR LF are Enter, escape sequences as a terminal sends them), and
// the bytes the teletype receives go out unchanged, except that in UTF-8
// output (unless raw output is asked for) code page 437 bytes from 80h up
// become UTF-8 and CR LF becomes LF, as host text has it.
#pragma once
#include <string>

#include "machine/bios/frontend.h"
#include "machine/frontends/key_decoder.h"

namespace machine {

class StreamFrontend : public Frontend {
 public:
  StreamFrontend(Machine& m, int in_fd, int out_fd, bool raw_cp437, bool keep_crlf = false);
  ~StreamFrontend() override;

  void output(const uint8_t* data, size_t n) override;
  void refresh() override { flush(); }
  void poll_input(uint64_t timeout_us) override;
  void poll_break() override;
  bool at_input_end() override;
  void wait_us(Machine& m, uint64_t us) override;
  bool typed_ahead() override;

  void flush();

 private:
  // Reads what the input has, waiting up to timeout_ms; notes its end.
  void read_input(int timeout_ms);
  // Hands the next key to the keyboard when its queue is empty: keys are
  // taken one at a time, so that a flush of the queue loses no scripted key.
  bool deliver();

  Machine& m_;
  int in_fd_, out_fd_;
  bool raw_;
  bool keep_crlf_;
  bool cr_held_ = false;  // a CR that becomes nothing if LF follows
  bool input_ended_ = false;
  bool output_gone_ = false;
  KeyDecoder decoder_{true};
  std::string out_;
  uint64_t last_flush_us_ = 0;
};

}  // namespace machine
