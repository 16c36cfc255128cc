// 29h: a file name from a command line parsed into an FCB. The text is read
// no further than the end of its segment, whatever it holds.
#include <cstring>

#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

// DS:SI as a cursor that stops at offset 10000h; reads there give NUL.
struct Text {
  Memory& mem;
  uint16_t seg;
  uint32_t at;
  uint8_t peek(uint32_t ahead = 0) const {
    return at + ahead < 0x10000 ? mem.rb(seg, uint16_t(at + ahead)) : 0;
  }
  void skip() {
    if (at < 0x10000) ++at;
  }
};

bool fcb_terminator(uint8_t c) {
  return c <= ' ' || std::strchr("./\\\"[]:|<>+=;,", c) != nullptr;
}

bool blank(uint8_t c) { return c == ' ' || c == '\t'; }

// Reads one FCB field of width n; true when any character was given.
bool fcb_field(Text& t, char* field, int n, bool* wild) {
  bool given = false;
  int at = 0;
  for (uint8_t c = t.peek(); !fcb_terminator(c); c = t.peek()) {
    given = true;
    t.skip();
    if (c == '*') {
      *wild = true;
      while (at < n) field[at++] = '?';
      continue;
    }
    if (c == '?') *wild = true;
    if (at < n) field[at++] = char(dosname::upcase(c));
  }
  while (at < n) field[at++] = ' ';
  return given;
}

}  // namespace

// AL bits: 1 skip a leading separator, 2 keep the drive byte, 4 keep the
// name, 8 keep the extension when the text gives none. AL back: 0 no
// wildcards, 1 wildcards, FFh an invalid drive.
void FileSystem::parse_fcb(Regs& r) {
  Memory& mem = k_.mem();
  const uint8_t flags = r.al();
  Text t{mem, r.ds, r.si};
  while (blank(t.peek())) t.skip();
  if ((flags & 1) && t.peek() && std::strchr(":;.,=+", t.peek())) {
    t.skip();
    while (blank(t.peek())) t.skip();
  }
  bool bad_drive = false;
  uint8_t c0 = dosname::upcase(t.peek());
  if (t.peek(1) == ':' && c0 >= 'A' && c0 <= 'Z') {
    bad_drive = !drive(uint8_t(c0 - 'A'));
    mem.wb(r.es, r.di, uint8_t(c0 - 'A' + 1));
    t.skip();
    t.skip();
  } else if (!(flags & 2)) {
    mem.wb(r.es, r.di, 0);
  }
  bool wild = false;
  char name[8], ext[3];
  if (fcb_field(t, name, 8, &wild) || !(flags & 4)) mem.write(r.es, uint16_t(r.di + 1), name, 8);
  bool ext_given = false;
  if (t.peek() == '.') {
    t.skip();
    fcb_field(t, ext, 3, &wild);
    ext_given = true;
  } else {
    std::memset(ext, ' ', 3);
  }
  if (ext_given || !(flags & 8)) mem.write(r.es, uint16_t(r.di + 9), ext, 3);
  r.si = uint16_t(std::min<uint32_t>(t.at, 0xFFFF));
  r.set_al(bad_drive ? 0xFF : wild ? 1 : 0);
}

}  // namespace machine
