#include "machine/kernel/exec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/bios/pc.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/process.h"
#include "testing/dosprog.h"
#include "testing/kernel_calls.h"
#include "testing/screen_matchers.h"
#include "testing/temp_dir.h"

using tessera_testing::StartsWith;

namespace machine {
namespace {

using tessera_testing::dosprog;

using Bytes = std::vector<uint8_t>;

// A machine whose first process starts programs from drive C: (a temporary
// directory) with 4B00h; the path, tail and parameter block live in its block.
class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mount('C', dir_);
    FirstProcess p;
    p.program = "Z:\\COMMAND.COM";
    p.env = {"PATH=Z:\\", "PROMPT=$p$g"};
    psp_ = d_.k().start_first_process(p);
    ASSERT_NE(psp_, 0);
    seg_ = uint16_t(psp_ + 0x10);
  }

  void mount(char letter, const std::string& host) {
    MountOptions o;
    o.host_dir = host;
    std::string err;
    ASSERT_TRUE(d_.k().fs().mount(letter, o, &err)) << err;
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  void put(const std::string& name, const Bytes& code) {
    put(name, std::string(code.begin(), code.end()));
  }

  // 4B00h of `path` with `tail`; carry and AX as DOS leaves them.
  Regs exec(const std::string& path, const std::string& tail = "") {
    return tessera_testing::exec_program(d_.m, seg_, path, tail);
  }
  // Reading the code clears it: a second call gives 0. A test that needs the value twice must keep
  // the first result.
  uint16_t child_end() { return d_.call(0x4D00).ax; }  // AH kind, AL code
  // Asks for FFFFh paragraphs, more than DOS memory can hold, so the call fails and BX returns the
  // largest block available.
  uint16_t largest_free() { return d_.call(0x4800, 0xFFFF).bx; }

  tessera_testing::Dos d_;
  tessera_testing::TempDir tmp_;
  std::string dir_ = tmp_.path();
  uint16_t psp_ = 0, seg_ = 0;
};

TEST_F(ExecTest, StartsThatFailLeaveNothingBehind) {
  // The page count at offset 4 is 0, so the header describes no image at all.
  Bytes pages0 = {'M', 'Z', 0, 0, 0, 0};
  pages0.resize(0x40, 0);
  // The relocation table starts at 1Ch and 100 entries of 4 bytes need 400 more, far past the end
  // of this 40h byte file.
  Bytes relocs_outside = {'M', 'Z', 0x40, 0, 1, 0, 100, 0, 2, 0};  // 100 relocations
  relocs_outside.resize(0x40, 0);
  relocs_outside[0x18] = 0x1C;
  // The two FFFFh words are the minimum and maximum extra memory. The header itself is valid, so
  // this start fails with 8 (no memory) and not with 11 (bad format).
  Bytes too_big = {'M', 'Z', 0x40, 0, 1, 0, 0, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  too_big.resize(0x40, 0);
  put("EMPTY.COM", "");
  put("PAGES0.EXE", pages0);
  put("RELOCS.EXE", relocs_outside);
  put("HUGE.EXE", too_big);
  // FF01h bytes behind the 100h bytes of the PSP come to 10001h, one more than a segment holds.
  put("LONG.COM", std::string(0xFF01, '\x90'));
  std::filesystem::create_directory(dir_ + "/SUB.COM");

  struct Case {
    const char* path;
    uint16_t error;
  } cases[] = {
      {"C:\\NONE.COM", 2},   {"C:\\NODIR\\X.COM", 3}, {"C:\\SUB.COM", 5},
      {"C:\\EMPTY.COM", 11}, {"C:\\PAGES0.EXE", 11},  {"C:\\RELOCS.EXE", 11},
      {"C:\\LONG.COM", 11},  {"C:\\HUGE.EXE", 8},
  };
  const uint16_t free_before = largest_free();
  for (const Case& c : cases) {
    Regs r = exec(c.path);
    EXPECT_TRUE(r.carry()) << c.path;
    EXPECT_EQ(r.ax, c.error) << c.path;
    // Whatever the start had allocated before it failed must be free again, and the next line
    // checks that the caller is still the current process.
    EXPECT_EQ(largest_free(), free_before) << c.path;
    EXPECT_EQ(d_.call(0x5100).bx, psp_) << c.path;
  }
  EXPECT_TRUE(d_.k().arena().intact());
}

TEST_F(ExecTest, ProgramsRunToTheirExitCode) {
  put("RELOC.EXE", dosprog("RELOC.EXE"));
  put("RET.COM", dosprog("RET.COM"));
  put("RUNIT.COM", dosprog("RUNIT.COM"));
  put("ERRLVL.COM", dosprog("ERRLVL.COM"));
  struct Case {
    const char* path;
    const char* tail;
    uint16_t end;
  } cases[] = {
      {"C:\\RELOC.EXE", "", 0x0007},               // relocations, SS:SP, DS = ES = PSP
      {"C:\\RET.COM", "", 0x0000},                 // RET to the INT 20h at PSP:0
      {"C:\\ERRLVL.COM", " 200", 0x00C8},          // the tail reaches the child
      {"C:\\RUNIT.COM", " C:\\RELOC.EXE", 0x0007},  // a child on the CPU starts its own
      {"C:\\RUNIT.COM", " C:\\NONE.COM", 0x0002},
  };
  // Taken once for the whole table, so a leak in one case also shows in the cases after it.
  const uint16_t free_before = largest_free();
  for (const Case& c : cases) {
    Regs r = exec(c.path, c.tail);
    // Carry tells only whether the program named here started. In the last case RUNIT.COM does
    // start, and the failure of its own child shows in its exit code, 2.
    EXPECT_FALSE(r.carry()) << c.path << " error " << r.ax;
    EXPECT_EQ(child_end(), c.end) << c.path << c.tail;
    EXPECT_EQ(child_end(), 0) << "reported once";
    EXPECT_EQ(d_.call(0x5100).bx, psp_);
    EXPECT_EQ(largest_free(), free_before) << c.path;
  }
}

// The child folds AX into its exit code: the low digit comes from AL, for the first FCB, and the
// high digit from AH, for the second. FFh in both gives 0Fh or F0h = FFh, while one bad drive
// alone would give 0Fh or F0h.
TEST_F(ExecTest, AxTellsWhetherTheFcbDrivesExist) {
  // and al, 0Fh; and ah, 0F0h; or al, ah; mov ah, 4Ch; int 21h
  put("FCBOK.COM", Bytes{0x24, 0x0F, 0x80, 0xE4, 0xF0, 0x08, 0xE0, 0xB4, 0x4C, 0xCD, 0x21});
  // Drive 0 is the current one, 3 is C: and 17 is Q:, which is not mounted.
  for (auto [drive, end] : {std::pair{0, 0x00}, {3, 0x00}, {17, 0xFF}}) {
    d_.mem().wb(seg_, 0x300, uint8_t(drive));  // both FCBs of the block
    ASSERT_FALSE(exec("C:\\FCBOK.COM").carry());
    EXPECT_EQ(child_end(), end) << "drive " << drive;
  }
}

TEST_F(ExecTest, MemoryAChildTookComesBackAtItsEnd) {
  put("EATMEM.COM", dosprog("EATMEM.COM"));
  const uint16_t free_before = largest_free();
  // The second run would find less memory if the first had left a block behind.
  for (int run = 0; run < 2; ++run) {
    Regs r = exec("C:\\EATMEM.COM");
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(child_end(), 0x0000);  // it got the block it asked for
    EXPECT_EQ(largest_free(), free_before);
    EXPECT_TRUE(d_.k().arena().intact());
  }
}

TEST_F(ExecTest, ResidentProgramKeepsItsBlock) {
  // mov dx, 20h; mov ax, 3105h; int 21h
  put("TSR.COM", Bytes{0xBA, 0x20, 0x00, 0xB8, 0x05, 0x31, 0xCD, 0x21});
  const uint16_t free_before = largest_free();
  ASSERT_FALSE(exec("C:\\TSR.COM").carry());
  // Kind 3 for staying resident, with the 5 from AL as the code. DX keeps 20h paragraphs, so the
  // largest free block has to shrink.
  EXPECT_EQ(child_end(), 0x0305);
  EXPECT_LT(largest_free(), free_before);
  EXPECT_TRUE(d_.k().arena().intact());
}

TEST_F(ExecTest, CtrlCAndAbortEndTheChild) {
  put("WAITKEY.COM", dosprog("WAITKEY.COM"));
  d_.m.pc().keyboard().push(uint16_t('x'));
  d_.m.pc().keyboard().push(key::kCtrlC);
  ASSERT_FALSE(exec("C:\\WAITKEY.COM").carry());
  EXPECT_EQ(child_end(), 0x0100);  // the default INT 23h asks DOS to end it

  // mov ah, 3Ch; xor cx, cx; mov dx, name; int 21h; mov ax, 4C09h; int 21h
  Bytes create = {0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x0F, 0x01, 0xCD,
                  0x21, 0xB8, 0x09, 0x4C, 0xCD, 0x21, 0x90};
  for (char c : std::string("G:\\NEW.TXT")) create.push_back(uint8_t(c));
  create.push_back(0);
  put("WRITE.COM", create);
  // G:'s host directory has gone: drive not ready, answered Abort.
  std::filesystem::create_directory(dir_ + "/gone");
  mount('G', dir_ + "/gone");
  std::filesystem::remove(dir_ + "/gone");
  d_.m.set_vector(0x24, d_.m.add_native([](Regs& r) { r.set_al(2); }));  // Abort
  const uint16_t free_before = largest_free();
  ASSERT_FALSE(exec("C:\\WRITE.COM").carry());
  EXPECT_EQ(child_end(), 0x0200);
  EXPECT_EQ(largest_free(), free_before);
  EXPECT_EQ(d_.call(0x5100).bx, psp_);
}

TEST_F(ExecTest, PowerOffStopsARunawayChild) {
  // l: int 60h; jmp l
  put("LOOP.COM", Bytes{0xCD, 0x60, 0xEB, 0xFC});
  int calls = 0;
  d_.m.set_vector(0x60, d_.m.add_native([&](Regs&) {
    if (++calls == 1000) d_.m.power_off();
  }));
  // The exception has to pass out through the waiting 4B00h call, since the child never ends by
  // itself. The exact count shows that it ran no further INT 60h after the power went off.
  EXPECT_THROW(exec("C:\\LOOP.COM"), PowerOff);
  EXPECT_EQ(calls, 1000);
}

TEST_F(ExecTest, NativeProgramSeesItsProcess) {
  std::string head = "NATIVE PROGRAM";
  put("NAT.COM", head + std::string(64, '\0'));
  struct Seen {
    uint16_t psp = 0, current = 0, parent = 0, int22_seg = 0;
    std::string tail, env;
    FarPtr dta;
  } seen;
  Memory& m = d_.mem();
  d_.k().exec().add_native_program({Bytes(head.begin(), head.end()), [&](uint16_t psp) {
    seen.psp = psp;
    seen.current = d_.k().current_psp();
    seen.parent = m.rw(psp, psp::kParent);
    seen.tail = m.asciiz(psp, 0x80, 12);
    uint16_t env = m.rw(psp, psp::kEnv);
    // Copied byte by byte because the environment contains NULs, where a string read would stop.
    for (uint16_t i = 0; i < 50; ++i) seen.env.push_back(char(m.rb(env, i)));
    seen.dta = d_.k().fs().dta();
    return 42;
  }});
  // Saved to show that the child's end restores the caller's DTA and INT 22h vector.
  const FarPtr dta = d_.k().fs().dta();
  const FarPtr int22 = d_.m.vector(0x22);
  ASSERT_FALSE(exec("C:\\nat.com", " a b").carry());
  EXPECT_EQ(child_end(), 42);
  EXPECT_EQ(seen.current, seen.psp);
  EXPECT_EQ(seen.parent, psp_);
  // The count byte 4 covers " a b" and leaves out the closing carriage return.
  EXPECT_EQ(seen.tail, std::string("\x04 a b\r", 6));
  // An empty string ends the variables, then a word of 1 precedes the program's full name, in
  // capitals although it was started as nat.com. The length is given because the text holds NULs.
  std::string env("PATH=Z:\\\0PROMPT=$p$g\0\0\1\0C:\\NAT.COM\0", 35);
  EXPECT_THAT(seen.env, StartsWith(env));
  EXPECT_EQ(seen.dta, (FarPtr{seen.psp, 0x80}));
  EXPECT_EQ(d_.k().fs().dta(), dta);
  EXPECT_EQ(d_.m.vector(0x22), int22);
  EXPECT_EQ(d_.call(0x5100).bx, psp_);
}

// However a child ends, its parent goes on: also with no current process,
// a divide error or an invalid opcode.
TEST_F(ExecTest, NoEndPowersTheMachineOff) {
  // NOPSP.COM sets the current PSP to 0 and then exits with 7. The other two fault before their
  // own exit with 7, so FFh proves that the fault ended them and was not stepped over.
  struct Case {
    const char* name;
    Bytes code;
    uint16_t end;
  } cases[] = {
      {"C:\\NOPSP.COM", {0xB4, 0x50, 0x31, 0xDB, 0xCD, 0x21, 0xB8, 0x07, 0x4C, 0xCD, 0x21}, 0x0007},
      {"C:\\DIV.COM", {0x30, 0xDB, 0xF6, 0xF3, 0xB8, 0x07, 0x4C, 0xCD, 0x21}, 0x00FF},
      {"C:\\UD.COM", {0xFE, 0xF8, 0xB8, 0x07, 0x4C, 0xCD, 0x21}, 0x00FF},
  };
  const uint16_t free_before = largest_free();
  for (const Case& c : cases) {
    // Skips the "C:\" to get the bare file name.
    put(c.name + 3, c.code);
    Regs r = exec(c.name);
    EXPECT_FALSE(r.carry()) << c.name;
    EXPECT_EQ(child_end(), c.end) << c.name;
    EXPECT_FALSE(d_.m.powered_off()) << c.name;
    EXPECT_EQ(d_.call(0x5100).bx, psp_) << c.name;
    EXPECT_EQ(largest_free(), free_before) << c.name;
  }
}

TEST_F(ExecTest, NativeProgramGetsTheBlockItAsksFor) {
  std::string head = "NATIVE PROGRAM";
  put("NAT.COM", head + std::string(64, '\0'));
  uint16_t block = 0, top = 0;
  NativeProgram p{Bytes(head.begin(), head.end()), [&](uint16_t psp) {
    // The memory control block is the paragraph just before the PSP, and its size is in
    // paragraphs.
    block = d_.mcb(uint16_t(psp - 1)).size();
    top = uint16_t(d_.mem().rw(psp, psp::kTop) - psp);
    return 0;
  }, 0x120};
  d_.k().exec().add_native_program(p);
  const uint16_t free_before = largest_free();
  ASSERT_FALSE(exec("C:\\NAT.COM").carry());
  EXPECT_EQ(block, 0x120);
  EXPECT_EQ(top, 0x120);
  EXPECT_EQ(largest_free(), free_before);

  // A block of that size must be had, or the start fails.
  d_.call(0x4800, uint16_t(free_before - 0x100));
  Regs r = exec("C:\\NAT.COM");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(largest_free(), 0x100 - 1);
}

}  // namespace
}  // namespace machine
