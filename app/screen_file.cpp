/*
 * Turns the active page of video memory into UTF-8 lines and saves them in a file that open has
 * created earlier; write closes that file, and succeeds without doing anything if none is open.
 */
#include "app/screen_file.h"

#include <cerrno>
#include <cstring>

#include "machine/bios/video.h"
#include "machine/text/cp437.h"

std::string screen_text(const machine::Video& v) {
  std::string out;
  const uint8_t* cells = v.cells(v.active_page());
  for (int r = 0; r < v.rows(); ++r) {
    // A cell takes two bytes, the character first: with 80 columns, row 1 starts at byte 160.
    const uint8_t* row = cells + r * v.cols() * 2;
    auto blank = [&](int c) { return row[c * 2] == ' ' || row[c * 2] == 0; };
    int n = v.cols();
    while (n > 0 && blank(n - 1)) --n;
    for (int c = 0; c < n; ++c) out += blank(c) ? " " : machine::cp437::glyph_utf8(row[c * 2]);
    out += '\n';
  }
  return out;
}

ScreenFile::~ScreenFile() {
  if (f_) std::fclose(f_);
}

bool ScreenFile::open(const std::string& path, std::string* error) {
  path_ = path;
  f_ = std::fopen(path.c_str(), "w");
  if (!f_) *error = "cannot write the screen to " + path + ": " + std::strerror(errno);
  return f_ != nullptr;
}

bool ScreenFile::write(const machine::Video& v, std::string* error) {
  if (!f_) return true;
  std::string text = screen_text(v);
  bool ok = std::fwrite(text.data(), 1, text.size(), f_) == text.size();
  // fclose stands first so that it runs even after a short write.
  ok = std::fclose(f_) == 0 && ok;
  f_ = nullptr;
  if (!ok) *error = "cannot write the screen to " + path_ + ": " + std::strerror(errno);
  return ok;
}
