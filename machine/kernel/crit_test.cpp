// Drive errors: a read-only mount refuses changes plainly, a host directory
// that has gone raises drive not ready.
#include "testing/fs_fixture.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;

// The handler answers each critical error from the front of answers_ and with 3 (Fail) once that
// is empty, so a test that queues nothing sees its call end with error 83.
class DriveErrors : public FsFixture {
 protected:
  void SetUp() override {
    FsFixture::SetUp();
    m_->set_vector(0x24, m_->add_native([this](Regs& r) {
      // The copy is taken before AL is overwritten with the answer, so raised_ keeps the drive
      // number that came in.
      raised_.push_back(r);
      r.set_al(answers_.empty() ? 3 : answers_.front());
      if (!answers_.empty()) answers_.erase(answers_.begin());
    }));
  }
  std::vector<Regs> raised_;
  std::vector<uint8_t> answers_;
};

TEST_F(DriveErrors, ReadOnlyMountRefusesEveryChange) {
  std::string ro = base_ + "/ro";
  std::filesystem::create_directories(ro + "/DIR");
  std::ofstream(ro + "/FILE.TXT") << "keep";
  mount('R', ro, true);
  struct Case {
    uint16_t ax;
    const char* name;
    uint16_t cx;
  } cases[] = {
      {0x3C00, "R:\\NEW.TXT", 0},  {0x3C00, "R:\\FILE.TXT", 0}, {0x5B00, "R:\\NEW.TXT", 0},
      {0x3D01, "R:\\FILE.TXT", 0}, {0x4100, "R:\\FILE.TXT", 0}, {0x3900, "R:\\NEWDIR", 0},
      {0x3A00, "R:\\DIR", 0},      {0x4301, "R:\\FILE.TXT", 1},
  };
  // Access denied, as a read-only medium answers, and no question asked.
  for (const auto& c : cases)
    EXPECT_EQ(err(named(c.ax, c.name, c.cx)), 5) << std::hex << c.ax << " " << c.name;
  EXPECT_TRUE(raised_.empty());
  // Reading still works, and nothing changed on the host.
  EXPECT_EQ(read(open("R:\\FILE.TXT"), 10), "keep");
  EXPECT_FALSE(std::filesystem::exists(ro + "/NEW.TXT"));
  EXPECT_FALSE(std::filesystem::exists(ro + "/NEWDIR"));
  EXPECT_TRUE(std::filesystem::exists(ro + "/DIR"));
}

TEST_F(DriveErrors, VanishedHostDirectoryIsDriveNotReady) {
  std::string gone = base_ + "/gone";
  std::filesystem::create_directories(gone);
  mount('G', gone);
  // Removed only after mounting, so the drive exists but its root does not.
  std::filesystem::remove(gone);
  for (uint16_t ax : {0x3D00, 0x3C00, 0x3B00, 0x4E00}) {
    raised_.clear();
    // For 4E00h CX is the search attribute mask: 37h admits read-only, hidden, system, directory
    // and archive entries.
    EXPECT_EQ(err(named(ax, "G:\\X.TXT", ax == 0x4E00 ? 0x37 : 0)), 83) << std::hex << ax;
    ASSERT_EQ(raised_.size(), 1u);
    EXPECT_EQ(raised_[0].di & 0xFF, 2);  // drive not ready
    EXPECT_EQ(raised_[0].al(), 'G' - 'A');
  }
  // It comes back: Retry finds it.
  raised_.clear();
  answers_ = {1};
  // Replaces the handler from SetUp. It creates the directory before it answers Retry, so the
  // second attempt succeeds and no further error is raised.
  m_->set_vector(0x24, m_->add_native([&](Regs& r) {
    raised_.push_back(r);
    std::filesystem::create_directories(gone);
    r.set_al(1);
  }));
  EXPECT_EQ(err(named(0x3C00, "G:\\BACK.TXT")), 0);
  EXPECT_EQ(raised_.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(gone + "/BACK.TXT"));
}

}  // namespace
}  // namespace machine
