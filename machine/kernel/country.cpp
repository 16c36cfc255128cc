// Country data: United States, code page 437 (38h, 65h, 66h), and its upper case.
#include "machine/kernel/dosname.h"
#include "machine/kernel/kernel.h"

namespace machine {

namespace {

constexpr uint16_t kCountry = 1;
constexpr uint16_t kCodePage = 437;
constexpr uint16_t kErrInvalidCountry = 2;

// Sort weight of a letter with an accent: its plain upper-case letter.
uint8_t plain_letter(uint8_t c) {
  switch (c) {
    case 0x80: return 'C';
    case 0x8E: case 0x8F: case 0x92: return 'A';
    case 0x90: return 'E';
    case 0x99: return 'O';
    case 0x9A: return 'U';
    case 0xA5: return 'N';
    default: return c;
  }
}

uint8_t upper(uint8_t c) { return dosname::upcase(c); }

// Upper case of a run of bytes at DS:DX, never past the end of the segment;
// a NUL ends it too when `to_nul`.
void upper_run(Memory& mm, Regs& r, uint32_t end, bool to_nul) {
  for (uint32_t off = r.dx; off < end && off < 0x10000; ++off) {
    uint8_t c = mm.rb(r.ds, uint16_t(off));
    if (to_nul && c == 0) break;
    mm.wb(r.ds, uint16_t(off), upper(c));
  }
}

// The filename characters that end a name.
const char kTerminators[] = ".\"/\\[]:|<>+=;,";

}  // namespace

void Kernel::setup_country_tables() {
  Memory& mm = mem();
  auto table = [&](uint16_t count) {
    FarPtr p = reserve_data(uint16_t(2 + count));
    mm.ww(p.seg, p.off, count);
    return p;
  };
  upcase_table_ = table(128);
  fn_upcase_table_ = table(128);
  for (uint16_t i = 0; i < 128; ++i) {
    mm.wb(upcase_table_.seg, uint16_t(upcase_table_.off + 2 + i), dosname::kUpper437[i]);
    mm.wb(fn_upcase_table_.seg, uint16_t(fn_upcase_table_.off + 2 + i), dosname::kUpper437[i]);
  }
  collate_table_ = table(256);
  for (uint16_t c = 0; c < 256; ++c) {
    uint8_t w = uint8_t(c);
    if (w >= 'a' && w <= 'z') w = uint8_t(w - 32);
    if (w >= 0x80) w = plain_letter(dosname::kUpper437[w - 0x80]);
    mm.wb(collate_table_.seg, uint16_t(collate_table_.off + 2 + c), w);
  }
  const uint8_t term_head[] = {0x01, 0x00, 0xFF, 0x00, 0x00, 0x20, 0x02,
                               uint8_t(sizeof kTerminators - 1)};
  fn_terminators_ = table(uint16_t(sizeof term_head + sizeof kTerminators - 1));
  mm.write(fn_terminators_.seg, uint16_t(fn_terminators_.off + 2), term_head, sizeof term_head);
  mm.write(fn_terminators_.seg, uint16_t(fn_terminators_.off + 2 + sizeof term_head),
           kTerminators, sizeof kTerminators - 1);
  dbcs_table_ = table(0);
  reserve_data(2);  // the empty list's terminating 0000h

  // The case-map routine of the country data: upper-cases AL from 80h up
  // through the table, then RETF.
  case_map_ = reserve_data(18);
  uint16_t base = uint16_t(upcase_table_.off + 2 - 0x80);
  const uint8_t code[] = {0x3C, 0x80,                      // cmp al, 80h
                          0x72, 0x0D,                      // jb done
                          0x53, 0x1E,                      // push bx; push ds
                          0xBB, uint8_t(kDataSeg), uint8_t(kDataSeg >> 8),  // mov bx, seg
                          0x8E, 0xDB,                      // mov ds, bx
                          0xBB, uint8_t(base), uint8_t(base >> 8),          // mov bx, table
                          0xD7,                            // xlat
                          0x1F, 0x5B,                      // pop ds; pop bx
                          0xCB};                           // done: retf
  mm.write(case_map_.seg, case_map_.off, code, sizeof code);
}

namespace {

// The 34-byte country information of 38h (and of 6501h behind its header).
void write_country_info(uint8_t* b, FarPtr case_map) {
  b[2] = '$';
  b[7] = ',';
  b[9] = '.';
  b[0x0B] = '-';
  b[0x0D] = ':';
  b[0x10] = 2;  // digits after the decimal separator
  b[0x12] = uint8_t(case_map.off);
  b[0x13] = uint8_t(case_map.off >> 8);
  b[0x14] = uint8_t(case_map.seg);
  b[0x15] = uint8_t(case_map.seg >> 8);
  b[0x16] = ',';
}

}  // namespace

// 38h: AL the country (FFh: the country in BX, 0: the current one); DX=FFFFh
// sets the country, otherwise DS:DX gets its information.
void Kernel::country_info(Regs& r) {
  uint16_t wanted = r.al() == 0xFF ? r.bx : r.al();
  if (wanted != 0 && wanted != kCountry) return r.fail(kErrInvalidCountry);
  if (r.dx != 0xFFFF) {
    uint8_t b[34] = {};
    write_country_info(b, case_map_);
    mem().write(r.ds, r.dx, b, sizeof b);
  }
  r.ax = r.bx = kCountry;
  r.ok();
}

// 65h 01h-07h ask for a code page (BX) and a country (DX), FFFFh the current
// ones, and answer into ES:DI, CX bytes at most. False (and the call failed)
// when the request cannot be answered.
bool Kernel::country_request(Regs& r) {
  if ((r.bx != 0xFFFF && r.bx != kCodePage) || (r.dx != 0xFFFF && r.dx != kCountry)) {
    r.fail(kErrInvalidCountry);
    return false;
  }
  if (r.cx < 5) {
    r.fail(kErrInvalidFunction);
    return false;
  }
  return true;
}

void Kernel::extended_country_info(Regs& r) {
  if (!country_request(r)) return;
  uint8_t b[41] = {0x01, 38, 0, uint8_t(kCountry), 0, uint8_t(kCodePage & 0xFF),
                   uint8_t(kCodePage >> 8)};
  write_country_info(b + 7, case_map_);
  uint16_t n = r.cx < sizeof b ? r.cx : uint16_t(sizeof b);  // a short buffer gets what fits
  mem().write(r.es, r.di, b, n);
  r.cx = n;
  r.ok();
}

// 6502h and 6504h-6507h: AL, then a far pointer to the table AL names.
void Kernel::country_table(Regs& r) {
  if (!country_request(r)) return;
  FarPtr table;
  switch (r.al()) {
    case 0x02: table = upcase_table_; break;
    case 0x04: table = fn_upcase_table_; break;
    case 0x05: table = fn_terminators_; break;
    case 0x06: table = collate_table_; break;
    default: table = dbcs_table_; break;
  }
  Memory& mm = mem();
  mm.wb(r.es, r.di, r.al());
  mm.ww(r.es, uint16_t(r.di + 1), table.off);
  mm.ww(r.es, uint16_t(r.di + 3), table.seg);
  r.cx = 5;
  r.ok();
}

void Kernel::unknown_country_info(Regs& r) {
  if (country_request(r)) r.fail(kErrInvalidFunction);
}

void Kernel::upper_char(Regs& r) {
  r.set_dl(upper(r.dl()));
  r.ok();
}

void Kernel::upper_bytes(Regs& r) {
  upper_run(mem(), r, uint32_t(r.dx) + r.cx, false);
  r.ok();
}

void Kernel::upper_string(Regs& r) {
  upper_run(mem(), r, 0x10000, true);
  r.ok();
}

// AX 1 for yes, 0 for no, 2 for neither.
void Kernel::yes_or_no(Regs& r) {
  uint8_t c = upper(r.dl());
  r.ax = c == 'Y' ? 1 : c == 'N' ? 0 : 2;
  r.ok();
}

void Kernel::get_code_page(Regs& r) {
  r.bx = r.dx = kCodePage;
  r.ok();
}

// Only the code page in use can be chosen.
void Kernel::set_code_page(Regs& r) {
  if (r.bx != kCodePage) return r.fail(kErrInvalidCountry);
  r.ok();
}

}  // namespace machine
