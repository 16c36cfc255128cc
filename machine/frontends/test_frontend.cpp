/*
 * Runs a machine from a script of keys and reads the results straight from its video state. Keys
 * wait in a queue, and the three input hooks all go through deliver(), which passes one on only
 * once the keyboard is idle.
 */
#include "machine/frontends/test_frontend.h"

#include "machine/bios/pc.h"
#include "machine/machine.h"

namespace machine {

TestFrontend::TestFrontend(Machine& m) : m_(m) {
  m_.set_virtual_time(true);
  m_.pc().set_frontend(this);
}

// Detaches before the object goes, so the PC is not left pointing at a destroyed front end.
TestFrontend::~TestFrontend() { m_.pc().set_frontend(nullptr); }

void TestFrontend::type(std::string_view bytes) {
  decoder_.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  while (auto k = decoder_.next(true)) keys_.push_back(*k);
}

void TestFrontend::press(uint16_t key) { keys_.push_back({key}); }

std::string TestFrontend::row(int r) const {
  const Video& v = m_.pc().video();
  if (r < 0 || r >= v.rows()) return {};
  const uint8_t* cell = v.cells(v.active_page()) + r * v.cols() * 2;
  std::string s;
  for (int c = 0; c < v.cols(); ++c) s += char(cell[2 * c]);
  // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string TestFrontend::screen() const {
  std::string s;
  int rows = m_.pc().video().rows();
  int last = rows - 1;
  while (last >= 0 && row(last).empty()) --last;
  for (int r = 0; r <= last; ++r) s += row(r) + (r < last ? "\n" : "");
  return s;
}

uint8_t TestFrontend::attr(int r, int c) const {
  const Video& v = m_.pc().video();
  if (r < 0 || r >= v.rows() || c < 0 || c >= v.cols()) return 0;
  return v.cells(v.active_page())[(r * v.cols() + c) * 2 + 1];
}

TestFrontend::Pos TestFrontend::cursor() const {
  const Video& v = m_.pc().video();
  Video::Pos p = v.cursor(v.active_page());
  return {p.col + 1, p.row + 1};
}

void TestFrontend::output(const uint8_t* data, size_t n) {
  output_.append(reinterpret_cast<const char*>(data), n);
}

// Keys go to the keyboard one at a time, as the stream front end hands them.
bool TestFrontend::deliver() {
  Pc& pc = m_.pc();
  // A key still in the keyboard counts as pending input, so false means both the keyboard and the
  // queue are empty.
  if (!pc.keyboard_idle()) return true;
  if (keys_.empty()) return false;
  pc.type_key(keys_.front().code, keys_.front().mods);
  keys_.pop_front();
  return true;
}

void TestFrontend::poll_input(uint64_t) { deliver(); }

void TestFrontend::poll_break() {
  if (!keys_.empty() && key::is_break(keys_.front().code)) deliver();
}

bool TestFrontend::at_input_end() { return !deliver(); }

void TestFrontend::tone(uint32_t hz) {
  tones_.push_back(hz);
  // A tone of 0 is recorded but not counted as a beep.
  if (hz) ++beeps_;
}

}  // namespace machine
