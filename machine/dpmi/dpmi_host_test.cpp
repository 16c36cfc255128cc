// The DPMI host as clients find and use it, through the binary.
#include <string>

#include <gtest/gtest.h>

#include "testing/dosprog.h"
#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace {

using tessera_testing::dosprog;
using tessera_testing::run_tessera_on;
using tessera_testing::TempDir;

// MEM's figures (conventional, upper, extended, expanded) from its first
// table at or after `from`, or nothing.
std::string mem_figures(const std::string& out, size_t from) {
  const size_t at = out.find("Memory Type", from);
  return at == std::string::npos ? std::string() : out.substr(at, out.find("Largest free upper", at) - at);
}

std::string client_run(char cpu) {
  return std::string(
             // 1686h in real mode unanswered; 1687h: a host, for 32-bit clients
             // too on a 386, the processor, version 0.90; a 286's refuses them
             "1686 0000 ") +
         (cpu == '2' ? "0000 02005A 8021 " : "0001 03005A ") +
         "\r\n"
         // in protected mode: LDT selectors at CPL 0, the PSP's limit, the
         // environment's first byte through its selector
         "0004 00FF P\r\n"
         // 1686h answered; 0400h: 0.90, reflection to real mode (and a
         // 32-bit host on a 386), the processor, the PICs at 08h and 70h; an
         // unknown function fails with 8001h
         "0000 005A 000" + (cpu == '2' ? "2 0" : "3 0") + cpu + "0870 FFFF 8001 \r\n";
}

TEST(Dpmi, A16BitClientEntersPrintsThroughDosAndEndsWithItsCode) {
  TempDir c;
  c.write("DPMI16.COM", dosprog("DPMI16.COM"));
  for (auto [model, digit] : {std::pair{"286", '2'}, std::pair{"386", '3'}}) {
    auto run = run_tessera_on(c.path(), {"--cpu", model, "/C", "DPMI16"});
    EXPECT_EQ(run.out, client_run(digit) + "hello from protected mode\r\nwritten with 40h\r\n\r\n") << model;
    EXPECT_EQ(run.status, 42) << model;
  }
  // An 8086 has no host to offer.
  auto run = run_tessera_on(c.path(), {"--cpu", "8086", "/C", "DPMI16"});
  EXPECT_EQ(run.out, "1686 1687 \r\n\r\n");
  EXPECT_EQ(run.status, 3);
}

// A fault nobody handles ends the client with a message and the shell goes on,
// and the next client starts afresh.
TEST(Dpmi, AnUnhandledFaultEndsTheClientAndTheShellGoesOn) {
  TempDir c;
  c.write("DPMI16.COM", dosprog("DPMI16.COM"));
  c.write("RUN.BAT",
          "@DPMI16 G\r\n@IF ERRORLEVEL 255 ECHO 255\r\n@DPMI16 U\r\n@IF ERRORLEVEL 255 ECHO 255\r\n"
          "@DPMI16\r\n@IF ERRORLEVEL 42 ECHO 42\r\n");
  auto run = run_tessera_on(c.path(), {"/C", "RUN"});
  // (the shell puts a blank line between the batch file's programs)
  EXPECT_EQ(run.out, "\r\n" + client_run('2') +
                         "DPMI client ended: exception 0Dh at 0084:0388, error code 1234\r\n\r\n255\r\n\r\n" +
                         client_run('2') +
                         "DPMI client ended: exception 06h at 0084:038A, error code 0000\r\n\r\n255\r\n\r\n" +
                         client_run('2') + "hello from protected mode\r\nwritten with 40h\r\n\r\n42\r\n\r\n");
}

TEST(Dpmi, ExceptionsReachTheClientsHandlersAndResume) {
  TempDir c;
  c.write("DPMIEXC.COM", dosprog("DPMIEXC.COM"));
  auto run = run_tessera_on(c.path(), {"/C", "DPMIEXC"});
  // 0202h gives the client's handler back; the divide error came from an LDT
  // code selector; #GP with its error code; the client went on to its end
  EXPECT_EQ(run.out, "0004 00DE 0004 1234 0004 \r\n\r\n");
  EXPECT_EQ(run.status, 7);
}

// What a client leaves allocated goes as it ends, run after run: MEM's
// figures are the same before and after.
TEST(Dpmi, ClientsThatEndLeaveNothingBehind) {
  TempDir c;
  c.write("DPMI16.COM", dosprog("DPMI16.COM"));
  std::string batch = "@MEM\r\n";
  for (int i = 0; i < 1000; ++i) batch += "@DPMI16 L > NUL\r\n";
  c.write("RUN.BAT", batch + "@MEM\r\n");
  auto run = run_tessera_on(c.path(), {"--cpu", "386", "/C", "RUN"});
  const std::string before = mem_figures(run.out, 0);
  ASSERT_NE(before.find("Extended (XMS)"), std::string::npos) << run.out;
  EXPECT_EQ(mem_figures(run.out, run.out.find("Memory Type") + 1), before);
}

// Random INT 31h calls of the groups that come back, with random registers,
// from 16- and 32-bit clients:
// each returns, and every failure carries an error code.
TEST(Dpmi, RandomInt31CallsComeBackWithErrorCodes) {
  TempDir c;
  c.write("DPMIFUZZ.COM", dosprog("DPMIFUZZ.COM"));
  // (W: a 32-bit client, the upper halves of the registers random too)
  for (const char* seed : {"A", "BB", "C3", "xyz", "9", "QQQQ", "AW", "C3W", "xyzW", "QQQQW", "k7W", "zzW"}) {
    auto run = run_tessera_on(c.path(), {"--cpu", "386", "/C", "DPMIFUZZ", seed});
    EXPECT_FALSE(run.timed_out) << seed;
    EXPECT_TRUE(run.status == 0 || run.status == 255) << seed << ": " << run.status << run.out;
  }
}

TEST(Dpmi, Int31ByGroup) {
  TempDir c;
  c.write("DPMI31.COM", dosprog("DPMI31.COM"));
  for (const char* model : {"286", "386"}) {
    auto run = run_tessera_on(c.path(), {"--cpu", model, "/C", "DPMI31"});
    EXPECT_EQ(run.out,
              // descriptors: the increment; base and limit set, DPL 3 refused; the
              // base back; 0002h's selector never freed; one freed, not twice; a
              // specific one; the next allocated one's rights (data, present)
              "0008 ok ok 8021 0400 8022 ok 8022 ok 0092 \r\n"
              // DOS memory: the second selector's limit, its last word seen through
              // 0002h; shrunk, freed, not twice; too much: DOS error 8
              "0FFF 1234 ok ok 8022 0008 \r\n"
              // extended memory: a 64 KiB window on 1 MB, grown to 2 MB with its
              // last word kept; freed, not twice; size 0 refused; 0500h
              "ok ok 5A5A ok 8023 8021 ok \r\n"
              // INT 60h hooked in protected mode and back; 0202h, a bad exception number
              "ok 6060 ok 8021 \r\n"
              // 0300h: DOS's version; the virtual IF off, on, on; 0604h (a 16-bit
              // host), 0A00h, an unknown function
              "ok 0005 0900 0901 0901 8001 8001 8001 \r\n\r\n")
        << model;
    EXPECT_EQ(run.status, 0) << model;
  }
}

// Real mode and the client's protected-mode code reaching each other.
// What DPMIRM shows after its Ctrl-C.
const char kAfterBreak[] =
    "x0002 78\r\n"
    // INT 1Ch from the timer reached its handler
    "1C1C \r\n"
    // no state to save; 1686h unanswered in real mode after the raw
    // switch, answered back in protected mode with an LDT selector
    "0000 1686 0000 0004 \r\n"
    // 0800h's VGA window is A000h's memory; freed once; 0702h of nothing
    "000A 0000 5A5A 8025 8025 \r\n"
    // EM set, FNINIT to the #NM handler, cleared; a bit 0E01h has not
    "0002 0001 0000 8021 \r\n\r\n";

TEST(Dpmi, RealModeCallsCallbacksRoutedInterruptsAndRawSwitches) {
  TempDir c;
  c.write("DPMIRM.COM", dosprog("DPMIRM.COM"));
  for (const char* model : {"286", "386"}) {
    auto run = run_tessera_on(c.path(), {"--cpu", model, "/C", "DPMIRM"}, "\x03x\r");
    EXPECT_EQ(run.out,
              // 0301h: the two stack words summed and the procedure's CF
              "0316 0001 \r\n"
              // the callback tripled 7, real mode added 1; one call; freed once
              "0016 0001 8024 \r\n"
              // INT 23h through 0300h reached the client's handler, then
              // Ctrl-C while DOS read a key (the read went on: x)
              "1235 ^C\r\n" + std::string(kAfterBreak))
        << model;
    EXPECT_EQ(run.status, 0) << model;
  }
}

// A client's INT 23h handler that returns with CF set has DOS end it at the
// Ctrl-C (the batch file goes on, answered N), and the next client runs whole.
TEST(Dpmi, ACtrlCHandlerThatAbortsEndsTheClient) {
  TempDir c;
  c.write("DPMIRM.COM", dosprog("DPMIRM.COM"));
  c.write("RUN.BAT", "@DPMIRM A\r\n@DPMIRM\r\n");
  auto run = run_tessera_on(c.path(), {"--cpu", "386", "/C", "RUN"}, "\x03N\x03x\r");
  const size_t broken = run.out.find("1234 ^C\r\n"), asked = run.out.find("Cancel batch file");
  ASSERT_NE(broken, std::string::npos) << run.out;
  EXPECT_LT(broken, asked) << run.out;
  EXPECT_NE(run.out.find(std::string("1235 ^C\r\n") + kAfterBreak, asked), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 0);
}

// A client runs a client that runs a client: each finds its memory and
// selectors as it left them, and the exit codes come up the chain; 32-bit
// clients also find the end of their MiB block and their registers' upper
// halves as they left them.
TEST(Dpmi, NestedClientsThreeDeep) {
  TempDir c;
  c.write("DPMINEST.COM", dosprog("DPMINEST.COM"));
  const std::pair<const char*, const char*> kRuns[] = {
      {"DPMINEST", "0303 0003 \r\n0221 0002 \r\n0135 0001 \r\n\r\n"},
      {"DPMINEST W", "0303 0003 5703 5A03 \r\n0221 0002 5702 5A02 \r\n0135 0001 5701 5A01 \r\n\r\n"},
  };
  for (const char* model : {"386", "486"})
    for (auto [command, shown] : kRuns) {
      auto run = run_tessera_on(c.path(), {"--cpu", model, "/C", command});
      EXPECT_EQ(run.out, shown) << model << command;
      EXPECT_EQ(run.status, 63) << model << command;
    }
}

}  // namespace

namespace {

// A 32-bit client's first code is 16-bit; what it hands the host and gets
// back is 32 bits wide, and its frames are dwords.
TEST(Dpmi, A32BitClientInItsFirstCodeSegment) {
  TempDir c;
  c.write("DPMI32.COM", dosprog("DPMI32.COM"));
  // 0400h: a 32-bit host; DS big
  const std::string start = "0003 0040 \r\n"
                            // the flat selector's limit, a dword 1 MiB up through it
                            "FFFFFFFF 12345678 \r\n"
                            // 0300h and the callback with structures at 32-bit offsets
                            "W0016 \r\n"
                            // 0204h's EDX has no upper half; INT 60h through a 32-bit gate and IRETD
                            "0000 6060 \r\n";
  auto run = run_tessera_on(c.path(), {"--cpu", "386", "/C", "DPMI32"});
  // the divide error and the #GP's error code through 32-bit frames, each resumed past
  EXPECT_EQ(run.out, start + "00DE 1234 0D0D \r\n\r\n");
  EXPECT_EQ(run.status, 32);
  run = run_tessera_on(c.path(), {"--cpu", "386", "/C", "DPMI32 G"});
  EXPECT_EQ(run.out, start + "DPMI client ended: exception 0Dh at 0084:0000041C, error code 1234\r\n\r\n");
  EXPECT_EQ(run.status, 255);
}

// The benchmark's program reads all of a file through 0300h as it does from
// real mode (16 passes over 40 KiB).
TEST(Dpmi, ReadsThroughTheTransferBufferComeOutWhole) {
  TempDir c;
  c.write("DPMIREAD.COM", dosprog("DPMIREAD.COM"));
  c.write("BIG.DAT", std::string(40 << 10, 'x'));
  for (const char* model : {"286", "386"})
    for (const char* how : {"DPMIREAD", "DPMIREAD P"}) {
      auto run = run_tessera_on(c.path(), {"--cpu", model, "/C", how});
      EXPECT_EQ(run.out, "0000 0280 \r\n\r\n") << model << how;
      EXPECT_EQ(run.status, 0) << model << how;
    }
}

// A 32-bit program as the free DOS C compiler lays it out: a COFF image
// (assembled and linked with the DJGPP cross binutils) behind an MZ stub of
// ours that loads it above 1 MiB and jumps to its 32-bit code; the stub alone
// finds no image.
TEST(Dpmi, A32BitCoffProgramBehindItsStub) {
  TempDir c;
  c.write("CLIENT32.EXE", dosprog("CLIENT32.EXE"));
  c.write("COFFSTUB.EXE", dosprog("COFFSTUB.EXE"));
  for (const char* model : {"386", "486"}) {
    auto run = run_tessera_on(c.path(), {"--cpu", model, "/C", "CLIENT32"});
    EXPECT_EQ(run.out,
              // printed through 0300h; the flat selector's LSL; the last dword
              // of the pattern over 1 MiB of its block; the #GP's error code
              // and the divide error's mark, both resumed
              "32-bit client\r\nFFFFFFFF\r\n0302FEFF\r\n1234DE00\r\nbye\r\n\r\n")
        << model;
    EXPECT_EQ(run.status, 42) << model;
  }
  auto run = run_tessera_on(c.path(), {"--cpu", "386", "/C", "COFFSTUB"});
  EXPECT_EQ(run.out, "no COFF image behind the stub\r\n\r\n");
  EXPECT_EQ(run.status, 2);
  // A 286 has no host for it.
  run = run_tessera_on(c.path(), {"--cpu", "286", "/C", "CLIENT32"});
  EXPECT_EQ(run.out, "no 32-bit DPMI host\r\n\r\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace

namespace {

// 0501h hands out the configured extended memory to the last page and then
// refuses with 8013h; each block is reachable through a flat selector, none
// overlaps another, and freeing them gives 0500h back its figures.
TEST(Dpmi, LinearBlocksUpToTheConfiguredMemory) {
  TempDir c;
  c.write("DPMIMEM.COM", dosprog("DPMIMEM.COM"));
  // MB, then (KiB) the largest block, all 0501h gave in 68 KiB and then
  // 4 KiB blocks, their number, the refusal, the largest left; the free
  // pages before and after (the HMA's 64 KiB is not the pool's)
  for (auto [mb, shown] : {std::pair{"2", "07C0 07C0 0020 8013 0000 \r\n01F0 01F0 \r\n"},
                           std::pair{"5", "13C0 13C0 0050 8013 0000 \r\n04F0 04F0 \r\n"}}) {
    auto run = run_tessera_on(c.path(), {"--cpu", "386", "--memory", mb, "/C", "DPMIMEM"});
    EXPECT_EQ(run.out, std::string(shown) + "\r\n") << mb;
    EXPECT_EQ(run.status, 0) << mb;
  }
}

}  // namespace

namespace {

// A write fault on PRN reaches the client's protected-mode INT 24h handler
// (AH: a write, Fail, Retry and Ignore allowed; DI: write fault), and DOS
// does what it answers.
TEST(Dpmi, CriticalErrorsReachTheClientsHandler) {
  TempDir c;
  c.write("DPMICRIT.COM", dosprog("DPMICRIT.COM"));
  // the write's AX and CF, the handler's calls, the AX and DI it was given
  const std::pair<const char*, const char*> kAnswers[] = {
      {"F", "0053 FFFF 0001 B900 000A "},  // Fail: error 83
      {"R", "0053 FFFF 0002 B900 000A "},  // Retry, then Fail
      {"I", "0001 0000 0001 B900 000A "},  // Ignore: the byte counts as written
  };
  // (W: a 32-bit client, its handler ending with IRETD)
  for (auto [model, wide] : {std::pair{"286", ""}, std::pair{"386", ""}, std::pair{"386", "W"}})
    for (auto [answer, shown] : kAnswers) {
      const std::string command = std::string("DPMICRIT ") + wide + answer;
      auto run = run_tessera_on(c.path(), {"--cpu", model, "/C", command});
      EXPECT_EQ(run.out, std::string(shown) + "\r\n\r\n") << command;
      EXPECT_EQ(run.status, 24) << command;
    }
  // Abort ends the client at the write, leaving nothing behind, and the
  // next client runs whole.
  c.write("RUN.BAT", "@MEM\r\n@DPMICRIT A\r\n@DPMICRIT WA\r\n@MEM\r\n@DPMICRIT R\r\n");
  auto run = run_tessera_on(c.path(), {"--cpu", "386", "/C", "RUN"});
  const size_t second = run.out.find("Memory Type", run.out.find("Memory Type") + 1);
  ASSERT_NE(second, std::string::npos) << run.out;
  EXPECT_EQ(mem_figures(run.out, 0), mem_figures(run.out, second));
  EXPECT_EQ(run.out.find("0053"), run.out.find("0053 FFFF 0002 B900 000A \r\n", second)) << run.out;
  EXPECT_EQ(run.status, 24);
}

}  // namespace
