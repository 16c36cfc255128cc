// --screen FILE: the text of the machine's final screen, so that a script can
// check what a program drew in video memory.
#pragma once
#include <cstdio>
#include <string>

namespace machine {
class Video;
}

// The active page as UTF-8 text: one line per row, trailing blanks cut.
std::string screen_text(const machine::Video& v);

// Opened before the machine starts, so that a name that cannot be written
// stops the start; written when the machine has powered off.
class ScreenFile {
 public:
  ScreenFile() = default;
  ~ScreenFile();
  ScreenFile(const ScreenFile&) = delete;
  ScreenFile& operator=(const ScreenFile&) = delete;

  bool open(const std::string& path, std::string* error);
  bool write(const machine::Video& v, std::string* error);

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
};
