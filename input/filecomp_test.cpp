// Filename completion and the candidate listing on drive C:.
#include "input/filecomp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/frontends/test_frontend.h"
#include "testing/shell_machine.h"

namespace {

// A machine whose drive C: holds the given names; one ending in '/' becomes a directory, the rest
// become files. The front end is built on sm.m, so sm has to be declared before it.
struct Drive {
  tessera_testing::ShellMachine sm{tessera_testing::ShellMachine::with_messages()};
  machine::TestFrontend fe{sm.m};
  explicit Drive(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      if (n.back() == '/') std::filesystem::create_directories(sm.c / n);
      else sm.c.write(n, "x");
    }
  }
};

TEST(Completion, CompletesTheLastWord) {
  struct {
    std::vector<std::string> files;
    const char* text;
    const char* completed;
    int beeps;
  } cases[] = {
      {{"ABC.TXT", "ABD.TXT"}, "copy ab", "copy ab", 1},
      {{"ABC.TXT"}, "copy ab", "copy abc.txt ", 0},
      {{"ABC.TXT"}, "COPY AB", "COPY ABC.TXT ", 0},
      {{"ABC.TXT", "ABD.TXT"}, "dir", "dir", 1},  // no match: DIR*.*
      {{"DOS/"}, "cd c:\\do", "cd c:\\dos\\", 0},
      {{"DOS/", "DOSX/"}, "cd \\D", "cd \\DOS", 1},
      {{"ABC.TXT", "ABD.TXT"}, "type a*.t", "type ab", 1},  // shorter than typed
      {{"AB.TXT", "ABC.TXT"}, "type ab.", "type AB.TXT ", 0},  // "ab.*"; '.' is no lower case
      {{"ABC.TXT"}, "echo \"x ab", "echo \"x abc.txt ", 0},
      {{"ABC.TXT"}, "", "ABC.TXT ", 0},
      {{"ABC.TXT"}, "type ", "type ABC.TXT ", 0},
  };
  for (auto& c : cases) {
    // A new drive for each case keeps the files and the beep count of one case out of the next.
    Drive d(c.files);
    // Zeroed to its full size because the last check compares every byte behind the completed
    // text.
    char text[257] = {};
    strcpy(text, c.text);
    int len = tab_complete(text, int(strlen(text)), 256);
    EXPECT_EQ(std::string(text), c.completed) << c.text;
    EXPECT_EQ(len, int(strlen(c.completed))) << c.text;
    EXPECT_EQ(d.fe.beeps(), c.beeps) << c.text;
    // Nothing is left behind the text.
    EXPECT_EQ(std::string(text + len, sizeof text - size_t(len)), std::string(sizeof text - size_t(len), '\0'));
  }
}

TEST(Completion, RefusesWhatWouldNotFit) {
  Drive d({"ABCDEFGH.TXT"});
  char text[12] = "x abc";
  // The name goes in at position 2 and "abcdefgh.txt " has 13 characters with its trailing space,
  // which makes 15.
  EXPECT_EQ(tab_complete(text, 5, sizeof text), 5);  // 15 characters would not fit in 10
  EXPECT_STREQ(text, "x abc");
  std::string lng(200, 'a');
  char big[257] = {};
  strcpy(big, lng.c_str());
  // 200 characters and the three of "*.*" exceed the 128-byte area, so no search is made.
  EXPECT_EQ(tab_complete(big, 200, 256), 200);  // pattern longer than its area
  EXPECT_EQ(d.fe.beeps(), 2);
}

TEST(Completion, ListsFivePerRowDirectoriesInBrackets) {
  Drive d({"A1.TXT", "A2.TXT", "A3.TXT", "A4.TXT", "A5.TXT", "AD/", "B.TXT"});
  // The pattern "a*.*" takes in AD and leaves out B.TXT; the sixth name starts a second row, which
  // the final newline closes.
  EXPECT_EQ(filename_list("dir a", 5), 1);
  EXPECT_EQ(d.fe.output(),
            "\r\nA1.TXT        A2.TXT        A3.TXT        A4.TXT        A5.TXT        \r\n"
            "[AD]          \r\n");
  d.fe.clear_output();
  // The pattern becomes "a?.t*", which leaves out AD because it has no extension.
  EXPECT_EQ(filename_list("dir a?.t", 8), 1);  // exactly five: no empty row
  EXPECT_EQ(d.fe.output(),
            "\r\nA1.TXT        A2.TXT        A3.TXT        A4.TXT        A5.TXT        \r\n");
  d.fe.clear_output();
  // Without a match not even the leading newline is printed.
  EXPECT_EQ(filename_list("dir q", 5), 0);
  EXPECT_EQ(d.fe.output(), "");
  EXPECT_EQ(d.fe.beeps(), 1);
}

}  // namespace
