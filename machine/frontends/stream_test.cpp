/*
 * Runs the stream front end on a whole machine, with pipes in place of standard input and output.
 * Most tests go through the DOS console, so they also cover its echo and line reading; the CR LF
 * test calls output() directly to choose where the writes split. Each test builds a new rig,
 * because the end of input and a power-off last.
 */
#include "machine/kernel/console.h"
#include "machine/kernel/kernel.h"
#include "machine/frontends/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/bios/pc.h"
#include "machine/machine.h"

namespace machine {
namespace {

// A machine on the stream front end with both ends of it on pipes.
struct StreamRig {
  Machine m;
  int in[2], out[2];
  std::unique_ptr<StreamFrontend> fe;

  explicit StreamRig(bool raw = false, bool keep_crlf = false) {
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    // This process holds the writing end too, so a blocking read of an empty pipe would never
    // return. Non-blocking, it fails instead and ends the loop in received().
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fe = std::make_unique<StreamFrontend>(m, in[0], out[1], raw, keep_crlf);
    m.pc().set_frontend(fe.get());
  }
  // The order matters: the machine lets go of the front end first, then the front end's destructor
  // writes what it still holds, and only then are the pipes closed.
  ~StreamRig() {
    m.pc().set_frontend(nullptr);
    fe.reset();
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
  }
  // Closing the writing end is what gives the front end its end of input. The -1 keeps the
  // destructor from closing a number that may by then belong to another file.
  void send(std::string_view s, bool end = true) {
    EXPECT_EQ(write(in[1], s.data(), s.size()), ssize_t(s.size()));
    if (end) {
      close(in[1]);
      in[1] = -1;
    }
  }
  std::string received() {
    fe->flush();
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    return s;
  }
  uint8_t dos(uint8_t ah) {
    Regs r;
    r.set_ah(ah);
    m.interrupt(0x21, r);
    return r.al();
  }
};

TEST(Stream, KeysFromInputThenEndOfInput) {
  StreamRig rig;
  rig.send("di\r\nr\n\x1b[A\x1bx");
  std::vector<int> got;
  while (!rig.m.kernel().console().input_ended()) got.push_back(rig.dos(0x07));
  // CR LF and the lone LF each give one CR, the arrow key takes two reads (0, then its scan code
  // 48h), and ESC x stays two keys because a stream has no Alt keys.
  std::vector<int> want = {'d', 'i', '\r', 'r', '\r', 0, 0x48, 0x1B, 'x'};
  EXPECT_EQ(got, want);
  EXPECT_EQ(rig.dos(0x07), 0x1A);  // reads at the end give Ctrl-Z
  uint8_t buf[8];
  EXPECT_EQ(rig.m.kernel().console().read(buf, sizeof buf), 0);
}

TEST(Stream, OutputBytesPassUnchangedExceptCodePage437AndLineEnds) {
  const std::string dos_bytes = "A\r\n\tB\b \b\x07\xC9\xCD\xBB\x82\x1B[0m";
  {
    StreamRig rig;
    rig.m.kernel().console().write(reinterpret_cast<const uint8_t*>(dos_bytes.data()), int(dos_bytes.size()));
    EXPECT_EQ(rig.received(), "A\n\tB\b \b\x07╔═╗é\x1B[0m");
  }
  {
    StreamRig rig(false, true);
    rig.m.kernel().console().write(reinterpret_cast<const uint8_t*>(dos_bytes.data()), int(dos_bytes.size()));
    EXPECT_EQ(rig.received(), "A\r\n\tB\b \b\x07╔═╗é\x1B[0m");
  }
  {
    StreamRig rig(true);
    rig.m.kernel().console().write(reinterpret_cast<const uint8_t*>(dos_bytes.data()), int(dos_bytes.size()));
    EXPECT_EQ(rig.received(), dos_bytes);
  }
}

TEST(Stream, CookedLineReadEchoesAndEndsWithCrLf) {
  StreamRig rig;
  rig.send("ab\x08" "c\r\nlast");
  uint8_t buf[64];
  // The backspace takes out the b, so the line is "ac" plus its line end. A buffer of 2 gets just
  // the letters, and the rest of the line is kept for the next read.
  int n = rig.m.kernel().console().read(buf, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)), "ac");
  n = rig.m.kernel().console().read(buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)), "\r\n");
  n = rig.m.kernel().console().read(buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)), "last");  // no line end
  EXPECT_EQ(rig.m.kernel().console().read(buf, sizeof buf), 0);
  EXPECT_EQ(rig.received(), "ab\b \bc\nlast");
}

// Only CR LF loses its CR, also when the two come in separate writes; a CR
// of its own (a line drawn over) stays, also as the very last byte.
TEST(Stream, CrLfBecomesLfAcrossWrites) {
  const struct {
    std::vector<std::string> writes;
    std::string out;
  } cases[] = {
      {{"a\r", "\nb\r\n"}, "a\nb\n"},
      {{"50%\r", "99%\r", "\n"}, "50%\r99%\n"},
      {{"\r\r\n", "\n\r"}, "\r\n\n\r"},
      {{"x\r", "\x82"}, "x\ré"},
  };
  // In the third row the second CR is dropped before its LF while the first stays, and the final
  // CR is still held when received() returns.
  for (const auto& c : cases) {
    std::string got;
    {
      StreamRig rig;
      for (const std::string& w : c.writes)
        rig.fe->output(reinterpret_cast<const uint8_t*>(w.data()), w.size());
      got = rig.received();
      // The front end is taken down by hand while the rig lives, so that the pipe can still be
      // read afterwards.
      rig.m.pc().set_frontend(nullptr);
      rig.fe.reset();  // a CR still held goes out at the end
      char buf[16];
      for (ssize_t n; (n = read(rig.out[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    }
    EXPECT_EQ(got, c.out) << c.out;
  }
}

TEST(Stream, ClosedOutputPowersOff) {
  StreamRig rig;
  // With no reader left the write fails. The explicit flush matters because a single byte may
  // otherwise just sit in the buffer.
  close(rig.out[0]);
  rig.out[0] = -1;
  rig.m.kernel().console().write(reinterpret_cast<const uint8_t*>("x"), 1);
  rig.fe->flush();
  EXPECT_TRUE(rig.m.powered_off());
}

}  // namespace
}  // namespace machine
