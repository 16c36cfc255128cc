#include "machine/cpu/conformance/moo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "machine/cpu/conformance/moo_runner.h"
#include "machine/machine.h"

namespace machine::moo {
namespace {

// The hardware-captured tests beside the repository.
const std::string kAdd386 = TESSERA_SOURCE_DIR "/../shared/sst386/00.MOO";

class Moo386 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::filesystem::exists(kAdd386)) file_ = new File(read_file(kAdd386));
  }
  static void TearDownTestSuite() { delete file_; }
  void SetUp() override {
    if (!file_) GTEST_SKIP() << kAdd386 << " missing";
  }
  static File* file_;
};
File* Moo386::file_ = nullptr;

TEST_F(Moo386, ReadsEveryTestWithItsFields) {
  const File& f = *file_;
  EXPECT_EQ(f.cpu_id, "386E");
  EXPECT_EQ(f.major, 1);
  EXPECT_EQ(f.minor, 0);
  ASSERT_TRUE(f.meta);
  EXPECT_EQ(f.meta->mnemonic, "add");
  EXPECT_EQ(f.meta->opcode, 0u);
  EXPECT_EQ(f.meta->test_count, 500u);
  ASSERT_EQ(f.tests.size(), 500u);
  for (size_t i = 0; i < f.tests.size(); ++i) {
    const moo::Test& t = f.tests[i];
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.index, i);
    EXPECT_EQ(t.initial.regs.present, (1u << kRegCount) - 1);  // the initial state is whole
    EXPECT_TRUE(t.final.regs.has(kEip));
    EXPECT_EQ(t.bytes.back(), 0xF4);  // the HLT that ends each test
    EXPECT_GT(t.cycles, 0u);
    // The instruction's bytes lie at CS:EIP in the initial memory.
    const uint32_t at = (t.initial.regs.value[kCs] << 4) + t.initial.regs.value[kEip];
    for (size_t k = 0; k < t.bytes.size(); ++k) {
      bool found = false;
      for (auto [address, v] : t.initial.ram) found |= address == at + k && v == t.bytes[k];
      EXPECT_TRUE(found) << "byte " << k;
    }
  }
  // The first test, as its bytes show it.
  const moo::Test& t = f.tests[0];
  EXPECT_EQ(t.name, "add [ss:bp+60h],bl");
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{0x00, 0x5E, 0x60, 0xF4}));
  EXPECT_EQ(t.initial.regs.value[kCs], 0x1F22u);
  EXPECT_EQ(t.initial.regs.value[kEip], 0x72A0u);
  EXPECT_EQ(t.initial.regs.value[kEbp], 0x80001u);
  EXPECT_EQ(t.initial.regs.value[kCr0], 0x7FFEFFF0u);
  ASSERT_TRUE(t.initial.ea);
  EXPECT_EQ(t.initial.ea->segment, 1);  // SS
  EXPECT_EQ(t.initial.ea->linear, 0xF7F21u);
  EXPECT_EQ(t.initial.ram.size(), 15u);
  EXPECT_EQ(t.final.regs.present, (1u << kEip) | (1u << kEflags));
  EXPECT_EQ(t.final.regs.value[kEip], 0x72A4u);
  ASSERT_EQ(t.final.ram.size(), 1u);
  EXPECT_EQ(t.final.ram[0].address, 0xF7F21u);
  EXPECT_EQ(t.final.ram[0].value, 0xB3);
  EXPECT_FALSE(t.exception);
  // LOCK on a register operand: invalid opcode.
  ASSERT_TRUE(f.tests[177].exception);
  EXPECT_EQ(f.tests[177].exception->number, 6);
  EXPECT_EQ(f.tests[177].name, "lock add dh,bh");
}

// The 286 runs the 386's real-mode ADD alike, except where the 386 differs:
// FS and GS prefixes (invalid on a 286) and LOCK on a register (invalid on a 386).
TEST_F(Moo386, RunnerPassesWhatThe286SharesWithThe386) {
  File shared = *file_;
  std::erase_if(shared.tests, [](const moo::Test& t) {
    auto is_prefix = [](uint8_t b) { return (b & 0xE7) == 0x26 || b == 0x64 || b == 0x65 || b == 0xF0; };
    bool fs_gs = false, lock = false;
    size_t i = 0;
    for (; is_prefix(t.bytes[i]); ++i) {  // the HLT at the end is no prefix
      fs_gs |= t.bytes[i] == 0x64 || t.bytes[i] == 0x65;
      lock |= t.bytes[i] == 0xF0;
    }
    return fs_gs || (lock && t.bytes[i + 1] >= 0xC0);
  });
  ASSERT_EQ(shared.tests.size(), 453u);
  FileResult r = run_file(shared, Model::i80286);
  EXPECT_EQ(r.failed, 0) << (r.failures.empty() ? "" : r.failures[0]);
  EXPECT_EQ(r.passed, 453);
}

TEST_F(Moo386, RunnerReportsWhatDiffers) {
  File one;
  one.tests = {file_->tests[0]};
  one.tests[0].final.ram[0].value ^= 1;
  one.tests[0].final.regs.value[kEflags] ^= 0x0001;  // CF
  FileResult r = run_file(one, Model::i80286);
  ASSERT_EQ(r.failed, 1);
  EXPECT_NE(r.failures[0].find("eflags 0092 want 0093"), std::string::npos) << r.failures[0];
  EXPECT_NE(r.failures[0].find("ram[F7F21] B3 want B2"), std::string::npos) << r.failures[0];
  // A file's mask leaves the carry undefined: then only the byte differs.
  one.mask = Registers{};
  one.mask->present = 1u << kEflags;
  one.mask->value[kEflags] = ~0x0001u;
  r = run_file(one, Model::i80286);
  ASSERT_EQ(r.failed, 1);
  EXPECT_EQ(r.failures[0].find("eflags"), std::string::npos) << r.failures[0];
}

// A minimal file: header, one TEST with the given payload after its index.
std::vector<uint8_t> file_with(uint32_t count, const std::vector<uint8_t>& test_payload) {
  auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  std::vector<uint8_t> f = {'M', 'O', 'O', ' '};
  u32(f, 12);
  f.insert(f.end(), {1, 1, 0, 0});
  u32(f, count);
  f.insert(f.end(), {'3', '8', '6', 'E', 'T', 'E', 'S', 'T'});
  u32(f, uint32_t(4 + test_payload.size()));
  u32(f, 0);
  f.insert(f.end(), test_payload.begin(), test_payload.end());
  return f;
}

TEST(MooReader, RefusesMalformedFilesWithAReason) {
  const std::vector<uint8_t> states = {'I', 'N', 'I', 'T', 0, 0, 0, 0, 'F', 'I', 'N', 'A', 0, 0, 0, 0};
  EXPECT_EQ(read(file_with(1, states)).tests.size(), 1u);
  auto fails = [](const std::vector<uint8_t>& bytes, const std::string& why) {
    try {
      read(bytes);
      ADD_FAILURE() << "accepted; expected " << why;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  };
  fails({'M', 'O', 'O'}, "truncated chunk type");
  fails({'R', 'I', 'F', 'F', 0, 0, 0, 0}, "not a MOO file");
  fails(file_with(2, states), "header promises 2 tests, the file holds 1");
  fails(file_with(1, {'F', 'I', 'N', 'A', 0, 0, 0, 0}), "lacks its initial or final state");
  // A chunk longer than its parent, a RAM count beyond its chunk, a register
  // mask naming registers that do not exist.
  fails(file_with(1, {'I', 'N', 'I', 'T', 9, 0, 0, 0}), "truncated chunk payload");
  fails(file_with(1, {'I', 'N', 'I', 'T', 12, 0, 0, 0, 'R', 'A', 'M', ' ', 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F}),
        "entries do not fit");
  fails(file_with(1, {'I', 'N', 'I', 'T', 10, 0, 0, 0, 'R', 'E', 'G', 'S', 2, 0, 0, 0, 0x00, 0xC0}),
        "register mask names unknown registers");
}

}  // namespace
}  // namespace machine::moo
