/*
 * Checks how a process is laid out in memory and what its end undoes, by reading PSPs, environment
 * blocks and MCBs back byte by byte. Each test starts its own Dos machine, mostly with the process
 * that shell() describes, and makes DOS calls through d.call, with AX as the first argument. The
 * termination tests plant native callbacks as INT 22h targets, so that the way control leaves a
 * process can be observed without running any program code.
 */
#include "machine/kernel/process.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testing/kernel_calls.h"
#include "testing/screen_matchers.h"

using tessera_testing::StartsWith;

namespace machine {
namespace {

using tessera_testing::Dos;

// The block sizes stay at the defaults of FirstProcess, and the layout test counts on them: 810h
// paragraphs for the program and 1024 bytes for the environment.
FirstProcess shell() {
  FirstProcess p;
  p.program = "Z:\\COMMAND.COM";
  p.tail = " /P /E:512";
  p.env = {"PATH=Z:\\", "PROMPT=$p$g"};
  return p;
}

TEST(Process, FirstProcessLayout) {
  Dos d;
  uint16_t psp = d.k().start_first_process(shell());
  ASSERT_NE(psp, 0);
  Memory& m = d.mem();
  EXPECT_EQ(d.call(0x5100).bx, psp);
  EXPECT_EQ(d.call(0x6200).bx, psp);
  EXPECT_EQ(m.rw(psp, psp::kInt20), 0x20CD);
  EXPECT_EQ(m.rw(psp, psp::kParent), psp);
  EXPECT_EQ(m.rw(psp, psp::kTop), psp + 0x810);
  EXPECT_EQ(m.rw(psp, psp::kHandleCount), 20);
  EXPECT_EQ(m.rw(psp, psp::kHandlePtr), 0x18);
  EXPECT_EQ(m.rw(psp, psp::kHandlePtr + 2), psp);
  for (uint8_t n : {0x22, 0x23, 0x24}) {
    uint16_t at = uint16_t(psp::kInt22 + (n - 0x22) * 4);
    EXPECT_EQ((FarPtr{m.rw(psp, uint16_t(at + 2)), m.rw(psp, at)}), d.m.vector(n));
  }
  // Command tail: length, text, CR.
  EXPECT_EQ(m.rb(psp, 0x80), 10);
  EXPECT_EQ(m.asciiz(psp, 0x81, 10), " /P /E:512");
  // The text starts at 81h and has 10 characters, so the CR lands at 81h + 0Ah = 8Bh.
  EXPECT_EQ(m.rb(psp, 0x8B), '\r');

  // Memory block named after the program, zero-padded; the environment is its own.
  Mcb own = d.mcb(uint16_t(psp - 1));
  EXPECT_EQ(own.owner(), psp);
  EXPECT_EQ(own.name(), "COMMAND");
  // COMMAND fills 7 of the 8 name bytes at the end of the MCB; the last one must be zero.
  EXPECT_EQ(m.rb(uint16_t(psp - 1), 15), 0);
  uint16_t env = m.rw(psp, psp::kEnv);
  Mcb env_mcb = d.mcb(uint16_t(env - 1));
  EXPECT_EQ(env_mcb.owner(), psp);
  EXPECT_EQ(env_mcb.size(), 1024 / 16);

  // Variables, the empty string, a count of 1, the program path.
  std::string block;
  for (uint16_t i = 0; i < 48; ++i) block.push_back(char(m.rb(env, i)));
  // The length is given because the literal holds NULs: 9 + 12 bytes of variables, 1 for the empty
  // string, 2 for the count and 15 for the path make 39.
  std::string want("PATH=Z:\\\0PROMPT=$p$g\0\0\1\0Z:\\COMMAND.COM\0", 39);
  EXPECT_THAT(block, StartsWith(want));
}

TEST(Process, EnvironmentEdgeCases) {
  struct Case {
    std::vector<std::string> env;
    uint16_t env_bytes;
    std::string head;     // first bytes of the block
    uint16_t min_paras;
  } cases[] = {
      {{}, 1024, std::string("\0\1\0Z:\\COMMAND.COM\0", 18), 64},
      {{"", std::string("A=1\0junk", 8)}, 16, std::string("A=1\0\0\1\0Z:\\", 10), 2},
      {{std::string(200, 'X') + "=1"}, 16, std::string(200, 'X'), 14},
  };
  // The fixed part behind the variables takes 18 bytes: 1 + 2 + 14 + 1. In the second case the
  // empty entry is dropped and the other cut at its NUL, so 4 + 18 = 22 bytes need 2 paragraphs;
  // in the third, 203 + 18 = 221 bytes need 14, whatever the smaller env_bytes asks for.
  for (const Case& c : cases) {
    Dos d;
    FirstProcess p = shell();
    p.env = c.env;
    p.env_bytes = c.env_bytes;
    uint16_t psp = d.k().start_first_process(p);
    ASSERT_NE(psp, 0);
    uint16_t env = d.mem().rw(psp, psp::kEnv);
    std::string got;
    for (size_t i = 0; i < c.head.size(); ++i) got.push_back(char(d.mem().rb(env, uint16_t(i))));
    EXPECT_EQ(got, c.head);
    EXPECT_GE(d.mcb(uint16_t(env - 1)).size(), c.min_paras);
  }
}

TEST(Process, LongTailIsCutAndTooBigBlockFails) {
  Dos d;
  FirstProcess p = shell();
  p.tail = " " + std::string(300, 'a');
  uint16_t psp = d.k().start_first_process(p);
  EXPECT_EQ(d.mem().rb(psp, 0x80), 126);
  // With 126 characters the CR takes offset FFh, the last byte of the PSP.
  EXPECT_EQ(d.mem().rb(psp, 0x81 + 126), '\r');

  Dos e;
  // The environment is allocated before this block fails, so start_first_process has to free it
  // again. The request for FFFFh paragraphs below cannot succeed and reports the largest free
  // block, which would be smaller if the environment were still held.
  p.block_paras = 0xF000;
  EXPECT_EQ(e.k().start_first_process(p), 0);
  EXPECT_EQ(e.call(0x4800, 0xFFFF).bx, 0x9FFF - 0x0200 - 1);  // nothing left behind
}

// What a child's environment would copy from a parent's block of 2 paragraphs.
TEST(Process, EnvironmentVariablesStayInsideTheirBlock) {
  struct Case {
    std::string block;
    std::string vars;
  } cases[] = {
      {std::string("A=1\0B=2\0\0\1\0C:\\X\0", 16), std::string("A=1\0B=2\0", 8)},
      {std::string("\0\1\0C:\\X\0", 8), ""},
      {std::string(32, 'X'), ""},  // no end: the MCB behind it must not be read
      {"A=1" + std::string(1, '\0') + std::string(28, 'Y'), std::string("A=1\0", 4)},
  };
  // A string counts only if its NUL lies within the 32 bytes: the run of X yields nothing, and A=1
  // survives while the 28 Ys behind it are dropped.
  for (const Case& c : cases) {
    Dos d;
    uint16_t seg = d.call(0x4800, 2).ax;
    d.mem().write(seg, 0, c.block.data(), c.block.size());
    EXPECT_EQ(d.k().environment_variables(seg), c.vars);
  }
  Dos d;
  uint16_t parent = d.k().start_first_process(shell());
  uint16_t env = d.mem().rw(parent, psp::kEnv);
  EXPECT_EQ(d.k().environment_variables(env), std::string("PATH=Z:\\\0PROMPT=$p$g\0", 21));
}

// Thrown by the callback to carry the exit code out through the DOS call, past everything that
// would otherwise return to the caller.
struct Unwind {
  uint8_t code;
};

// The shell puts a native callback at PSP:0Ah; ending the shell goes there and
// leaves its memory in place.
TEST(Process, RootTerminationGoesToItsInt22Callback) {
  Dos d;
  uint16_t psp = d.k().start_first_process(shell());
  FarPtr back = d.m.add_native([](Regs& r) { throw Unwind{uint8_t(r.ax)}; });
  d.mem().ww(psp, psp::kInt22, back.off);
  d.mem().ww(psp, psp::kInt22 + 2, back.seg);
  try {
    d.call(0x4C07);
    FAIL() << "4Ch returned";
  } catch (const Unwind& u) {
    EXPECT_EQ(u.code, 7);
  }
  EXPECT_EQ(d.k().current_psp(), psp);
  EXPECT_EQ(d.mcb(uint16_t(psp - 1)).owner(), psp);
  EXPECT_EQ(d.k().last_exit().code, 7);
  EXPECT_FALSE(d.m.powered_off());
}

TEST(Process, RootWithoutHandlerPowersOff) {
  Dos d;
  d.k().start_first_process(shell());
  // Nothing has replaced the INT 22h address that build_psp copied from the vector, so the root's
  // end has no shell loop to return to.
  d.call(0x4C03);
  EXPECT_TRUE(d.m.powered_off());
  EXPECT_EQ(d.k().last_exit().code, 3);
}

// A child built the way exec will build it: its end frees its memory, restores
// the vectors it saved and makes the parent current again.
TEST(Process, ChildTerminationReleasesItsMemory) {
  Dos d;
  uint16_t parent = d.k().start_first_process(shell());
  int resumed = 0;
  FarPtr back = d.m.add_native([&](Regs&) { ++resumed; });
  // Must come before build_psp, which copies the vector into the child's PSP; terminate takes the
  // return address from that copy.
  d.m.set_vector(0x22, back);
  FarPtr parent_23 = d.m.vector(0x23);

  uint16_t env = d.k().make_environment(std::string("A=1\0", 4), "C:\\CHILD.EXE", 64, parent);
  Regs r = d.call(0x4800, 0x100);
  uint16_t child = r.ax;
  // Both blocks were allocated for the parent. Relabelling them makes the child their owner, which
  // is what terminate goes by when it frees memory.
  d.k().arena().label(child, child, "CHILD");
  d.k().arena().label(env, child, "");
  d.k().build_psp(child, uint16_t(child + 0x100), parent, env, " x");
  d.k().set_current_psp(child);
  uint16_t extra = d.call(0x4800, 0x20).ax;  // owned by the child
  // Changed only after the PSP has saved the old vector, so the end of the child has something to
  // restore.
  d.m.set_vector(0x23, d.m.add_native([](Regs&) {}));

  d.call(0x4C05);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(d.k().current_psp(), parent);
  EXPECT_EQ(d.mcb(uint16_t(child - 1)).owner(), 0);
  EXPECT_EQ(d.mcb(uint16_t(env - 1)).owner(), 0);
  EXPECT_EQ(d.mcb(uint16_t(extra - 1)).owner(), 0);
  EXPECT_EQ(d.m.vector(0x23), parent_23);
  EXPECT_EQ(d.k().last_exit().code, 5);
  EXPECT_TRUE(d.k().arena().intact());
}

}  // namespace
}  // namespace machine
