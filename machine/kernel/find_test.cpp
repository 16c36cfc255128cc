#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <vector>

#include "testing/fs_fixture.h"

namespace machine {
namespace {

using tessera_testing::FsFixture;

class Find : public FsFixture {
 protected:
  struct Entry {
    std::string name;
    uint8_t attr;
    uint32_t size;
    bool operator==(const Entry&) const = default;
  };
  // Every entry that find first/next return, in order.
  std::vector<Entry> list(const std::string& pattern, uint8_t attr) {
    Regs r;
    r.ax = 0x1A00;
    r.dx = kDta;
    dos(r);
    std::vector<Entry> out;
    for (r = named(0x4E00, pattern, attr); !r.carry(); r = dos(Regs{.ax = 0x4F00})) {
      Entry e;
      e.name = mem().asciiz(kData, kDta + 0x1E, 13);
      e.attr = mem().rb(kData, kDta + 0x15);
      e.size = mem().rw(kData, kDta + 0x1A) | uint32_t(mem().rw(kData, kDta + 0x1C)) << 16;
      out.push_back(e);
      if (out.size() > 1000) break;
    }
    last_error_ = r.ax;
    return out;
  }
  std::vector<std::string> names(const std::string& pattern, uint8_t attr = 0x10) {
    std::vector<std::string> v;
    for (auto& e : list(pattern, attr)) v.push_back(e.name);
    return v;
  }
  uint16_t rename(const std::string& from, const std::string& to) {
    mem().write_asciiz(kData, 0, from);
    mem().write_asciiz(kData, kName2, to);
    return err(dos(Regs{.ax = 0x5600, .di = kName2, .es = kData}));
  }
  std::string contents(const std::string& name) {
    Regs r = named(0x3D00, name);
    if (r.carry()) return "<error " + std::to_string(r.ax) + ">";
    std::string s = read(r.ax, 100);
    close(r.ax);
    return s;
  }
  // Gives a directory a time stamp long past, so that its listing is kept.
  void settle(const std::string& rel) {
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, host(rel).c_str(), old, 0);
  }
  uint16_t last_error_ = 0;
};

using V = std::vector<std::string>;

TEST_F(Find, StableOrderDotsFirstAndAliasedHostNames) {
  for (const char* n : {"zeta.txt", "Alpha.TXT", "b", "LongFileName.txt", ".profile",
                        "two.dots.txt", "x y.txt", "TRAIL."})
    put(std::string("SUB/") + n, "12345");
  mkdir_host("SUB/inner");
  // .profile is hidden, as the host hides it.
  EXPECT_EQ(names("SUB\\*.*", 0x12), (V{".", "..", "ALPHA.TXT", "B", "INNER", "LONGFI~1.TXT",
                                         "PROFIL~1", "TRAIL~1", "TWODOT~1.TXT", "XY~1.TXT",
                                         "ZETA.TXT"}));
  EXPECT_EQ(names("SUB\\*.*", 0), (V{"ALPHA.TXT", "B", "LONGFI~1.TXT", "TRAIL~1", "TWODOT~1.TXT",
                                      "XY~1.TXT", "ZETA.TXT"}));
  EXPECT_EQ(names("SUB\\*.TXT"),
            (V{"ALPHA.TXT", "LONGFI~1.TXT", "TWODOT~1.TXT", "XY~1.TXT", "ZETA.TXT"}));
  EXPECT_EQ(names("SUB\\?"), (V{".", "B"}));  // ? takes the dot of "." too
  EXPECT_EQ(names("c:/sub/z*"), V{});            // no extension given: none wanted
  EXPECT_EQ(names("c:/sub/z*.*"), (V{"ZETA.TXT"}));
  EXPECT_EQ(names("*.*"), (V{"SUB"}));  // no dots in the root
  // A name the host holds twice in different case: the first byte-wise keeps
  // it, the other becomes an alias.
  put("SUB/ALPHA.txt", "1");
  EXPECT_EQ(list("SUB\\ALPHA.TXT", 0), (std::vector<Entry>{{"ALPHA.TXT", 0, 1}}));
  EXPECT_EQ(list("SUB\\ALPHA~1.TXT", 0), (std::vector<Entry>{{"ALPHA~1.TXT", 0, 5}}));
}

// Changes made through DOS show at once, also in a directory whose listing is
// kept because its time stamp has settled.
TEST_F(Find, DosChangesShowInLaterSearches) {
  put("D/ALPHA.TXT", "upper");
  put("D/alpha.txt", "lower");
  put("D/KEEP.TXT");
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, host("D").c_str(), old, 0);
  EXPECT_EQ(names("D\\*.*", 0), (V{"ALPHA.TXT", "ALPHA~1.TXT", "KEEP.TXT"}));
  close(create("D\\NEW.TXT"));
  EXPECT_EQ(err(named(0x3900, "D\\SUB")), 0);
  EXPECT_EQ(names("D\\*.*"), (V{".", "..", "ALPHA.TXT", "ALPHA~1.TXT", "KEEP.TXT", "NEW.TXT", "SUB"}));
  mem().write_asciiz(kData, kName2, "D\\MOVED.TXT");
  Regs r;
  r.ax = 0x5600;
  r.es = kData;
  r.di = kName2;
  mem().write_asciiz(kData, 0, "D\\NEW.TXT");
  EXPECT_EQ(err(dos(r)), 0);
  EXPECT_EQ(err(named(0x3A00, "D\\SUB")), 0);
  EXPECT_EQ(names("D\\*.*", 0), (V{"ALPHA.TXT", "ALPHA~1.TXT", "KEEP.TXT", "MOVED.TXT"}));
  // Deleting the name the host holds twice gives it to the other spelling.
  EXPECT_EQ(err(named(0x4100, "D\\ALPHA.TXT")), 0);
  EXPECT_EQ(names("D\\*.*", 0), (V{"ALPHA.TXT", "KEEP.TXT", "MOVED.TXT"}));
  EXPECT_EQ(read(open("D\\ALPHA.TXT"), 10), "lower");
}

TEST_F(Find, EntryRecord) {
  put("DATA.BIN", std::string(70000, 'x'));
  auto got = list("DATA.BIN", 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Entry{"DATA.BIN", 0, 70000}));
  EXPECT_EQ(mem().rb(kData, kDta + 0x1E + 8), '\0');
  // Time and date are the host modification time in local time.
  struct stat st;
  stat(host("DATA.BIN").c_str(), &st);
  uint16_t t, d;
  dos_stamp(st.st_mtime, &t, &d);
  EXPECT_EQ(mem().rw(kData, kDta + 0x16), t);
  EXPECT_EQ(mem().rw(kData, kDta + 0x18), d);
}

TEST_F(Find, NoMatchAndBadPaths) {
  EXPECT_TRUE(list("*.XYZ", 0x37).empty());
  EXPECT_EQ(last_error_, 18);
  EXPECT_TRUE(list("NODIR\\*.*", 0x37).empty());
  EXPECT_EQ(last_error_, 3);
  EXPECT_TRUE(list("Q:\\*.*", 0x37).empty());
  EXPECT_EQ(last_error_, 15);
  EXPECT_TRUE(list("*\\*.*", 0x37).empty());
  EXPECT_EQ(last_error_, 3);
  // Find next without a search in progress.
  mem().write(kData, kDta, std::string(43, '\0').data(), 43);
  EXPECT_EQ(err(dos(Regs{.ax = 0x4F00})), 18);
}

TEST_F(Find, AttributeRules) {
  put("PLAIN.TXT");
  put("RO.TXT");
  chmod(host("RO.TXT").c_str(), 0444);
  put("HID.TXT");
  put("SYS.TXT");
  mkdir_host("DIR");
  bool xattrs = setxattr(host("HID.TXT").c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0 &&
                setxattr(host("SYS.TXT").c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0;
  if (!xattrs) GTEST_SKIP() << "no user xattrs on this file system";
  struct Case {
    uint8_t attr;
    V expect;
  } cases[] = {
      {0x00, {"PLAIN.TXT", "RO.TXT"}},
      {0x21, {"PLAIN.TXT", "RO.TXT"}},
      {0x31, {"DIR", "PLAIN.TXT", "RO.TXT"}},
      {0x02, {"HID.TXT", "PLAIN.TXT", "RO.TXT"}},
      {0x37, {"DIR", "HID.TXT", "PLAIN.TXT", "RO.TXT", "SYS.TXT"}},
      {0x0A, {"HID.TXT", "PLAIN.TXT", "RO.TXT"}},  // the label bit among others: ignored
      {0x3F, {"DIR", "HID.TXT", "PLAIN.TXT", "RO.TXT", "SYS.TXT"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names("*.*", c.attr), c.expect) << int(c.attr);
  EXPECT_EQ(list("HID.TXT", 0x02).at(0).attr, 0x02);
  // Set and cleared through DOS.
  EXPECT_EQ(err(named(0x4301, "PLAIN.TXT", 0x22)), 0);
  EXPECT_EQ(named(0x4300, "PLAIN.TXT").cx, 0x22);
  EXPECT_EQ(names("*.*", 0), (V{"RO.TXT"}));
  EXPECT_EQ(err(named(0x4301, "PLAIN.TXT", 0x00)), 0);
  EXPECT_EQ(names("*.*", 0), (V{"PLAIN.TXT", "RO.TXT"}));
  EXPECT_EQ(list("RO.TXT", 0).at(0).attr, 0x01);
  EXPECT_EQ(list("DIR", 0x10).at(0).attr, 0x10);
}

TEST_F(Find, VolumeLabel) {
  put("FILE.TXT");
  EXPECT_TRUE(names("\\*.*", 0x08).empty());  // no label
  MountOptions o;
  o.host_dir = root_;
  o.label = "Tessera";
  ASSERT_TRUE(fs().mount('C', o, nullptr));
  auto got = list("\\*.*", 0x08);
  EXPECT_EQ(got, (std::vector<Entry>{{"TESSERA", 0x08, 0}}));
  // Only 08h alone asks for the label; the "any file" searches get files.
  for (uint8_t attr : {0x18, 0x3F, 0xFF}) EXPECT_EQ(names("\\*.*", attr), V{"FILE.TXT"}) << int(attr);
}

TEST_F(Find, DevicesExistInEveryDirectory) {
  mkdir_host("DIR");
  EXPECT_EQ(names("DIR\\NUL", 0), (V{"NUL"}));
  EXPECT_EQ(names("NUL.TXT", 0), (V{"NUL"}));
  EXPECT_TRUE(names("NODIR\\NUL", 0).empty());
}

TEST_F(Find, NestedSearchesKeepTheirOwnPlace) {
  put("A/1");
  put("A/2");
  put("B/3");
  Regs r;
  r.ax = 0x1A00;
  r.dx = kDta;
  dos(r);
  ASSERT_FALSE(named(0x4E00, "A\\*.*", 0).carry());
  EXPECT_EQ(mem().asciiz(kData, kDta + 0x1E, 13), "1");
  r.dx = kDta + 0x40;  // a second record, as a recursive listing uses
  dos(r);
  ASSERT_FALSE(named(0x4E00, "B\\*.*", 0).carry());
  EXPECT_EQ(mem().asciiz(kData, kDta + 0x40 + 0x1E, 13), "3");
  r.dx = kDta;
  dos(r);
  EXPECT_FALSE(dos(Regs{.ax = 0x4F00}).carry());
  EXPECT_EQ(mem().asciiz(kData, kDta + 0x1E, 13), "2");
  EXPECT_EQ(err(dos(Regs{.ax = 0x4F00})), 18);
}

// A search returns what the directory held when it began, each entry once,
// while DOS deletes, renames and creates files under it; aliases keep naming
// the files they named, whether or not the listing was read while the
// directory was still changing.
TEST_F(Find, SearchWalksWhatWasThereWhileDosChangesIt) {
  for (bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled" : "just changed");
    std::filesystem::remove_all(host("D"));
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "CASE.TXT", "Case.txt", "long name 1.txt",
                          "long name 2.txt", "long name 3.txt", "long name 4.txt", "KEEP.DAT"})
      put(std::string("D/") + n, n);
    if (settled) settle("D");
    const V before{"A.TXT",        "B.TXT",        "C.TXT",        "CASE.TXT",    "CASE~1.TXT",
                   "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT", "LONGNA~4.TXT"};
    const V held{"A.TXT", "B.TXT", "C.TXT", "CASE.TXT", "Case.txt", "long name 1.txt",
                 "long name 2.txt", "long name 3.txt", "long name 4.txt"};
    Regs r;
    r.ax = 0x1A00;
    r.dx = kDta;
    dos(r);
    V seen, read_back;
    int i = 0;
    for (r = named(0x4E00, "D\\*.TXT"); !r.carry() && seen.size() < 20; r = dos(Regs{.ax = 0x4F00})) {
      std::string name = "D\\" + mem().asciiz(kData, kDta + 0x1E, 13);
      seen.push_back(name.substr(2));
      read_back.push_back(contents(name));
      std::string n = std::to_string(i);
      switch (i++ % 3) {  // each new name matches the search and sorts after the old ones
        case 0: EXPECT_EQ(err(named(0x4100, name)), 0) << name; break;
        case 1: EXPECT_EQ(rename(name, "D\\R" + n + ".TXT"), 0) << name; break;
        case 2:
          EXPECT_EQ(err(named(0x4100, name)), 0) << name;
          close(create("D\\N" + n + ".TXT"));
          break;
      }
    }
    EXPECT_EQ(seen, before);
    EXPECT_EQ(read_back, held);
    EXPECT_EQ(names("D\\*.*", 0), (V{"KEEP.DAT", "N2.TXT", "N5.TXT", "N8.TXT", "R1.TXT", "R4.TXT",
                                      "R7.TXT"}));
    EXPECT_EQ(slurp("D/R4.TXT"), "Case.txt");
    EXPECT_EQ(slurp("D/R7.TXT"), "long name 3.txt");
  }
}

// An alias stays with its file when others go, also when the host changes the
// directory and it is read again; a new long name takes a free number.
TEST_F(Find, AliasesOutliveOtherChanges) {
  for (const char* n : {"long name 1.txt", "long name 2.txt", "long name 3.txt"})
    put(std::string("D/") + n, n);
  settle("D");
  EXPECT_EQ(names("D\\*.*", 0), (V{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  EXPECT_EQ(err(named(0x4100, "D\\LONGNA~1.TXT")), 0);
  EXPECT_EQ(contents("D\\LONGNA~2.TXT"), "long name 2.txt");
  put("D/long name 9.txt", "long name 9.txt");
  settle("D");  // a stamp DOS has not seen: the directory is read again
  EXPECT_EQ(names("D\\*.*", 0), (V{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  EXPECT_EQ(contents("D\\LONGNA~1.TXT"), "long name 9.txt");
  EXPECT_EQ(contents("D\\LONGNA~2.TXT"), "long name 2.txt");
  EXPECT_EQ(contents("D\\LONGNA~3.TXT"), "long name 3.txt");
}

// A link renamed into another directory is judged where it now lies.
TEST_F(Find, RenamedLinkKeepsItsChecks) {
  put("X", "inside");
  std::ofstream(base_ + "/X") << "outside";
  mkdir_host("SUB");
  std::filesystem::create_symlink("../X", host("SUB/L"));
  settle("SUB");
  settle("");
  EXPECT_EQ(contents("SUB\\L"), "inside");
  EXPECT_EQ(names("*.*", 0), (V{"X"}));
  EXPECT_EQ(rename("SUB\\L", "L"), 0);
  EXPECT_EQ(contents("L"), "<error 2>");
  EXPECT_EQ(names("*.*", 0), (V{"X"}));
}

}  // namespace
}  // namespace machine
