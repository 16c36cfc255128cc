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

// 65h 20h-23h: upper case of DL, of CX bytes or an ASCIIZ string at DS:DX
// (never past the end of the segment), and yes/no of DL in AX.
void capitalize(Memory& mm, Regs& r) {
  switch (r.al()) {
    case 0x20:
      r.set_dl(upper(r.dl()));
      break;
    case 0x21:
      for (uint32_t off = r.dx; off < uint32_t(r.dx) + r.cx && off < 0x10000; ++off)
        mm.wb(r.ds, uint16_t(off), upper(mm.rb(r.ds, uint16_t(off))));
      break;
    case 0x22:
      for (uint32_t off = r.dx; off < 0x10000 && mm.rb(r.ds, uint16_t(off)); ++off)
        mm.wb(r.ds, uint16_t(off), upper(mm.rb(r.ds, uint16_t(off))));
      break;
    default: {
      uint8_t c = upper(r.dl());
      r.ax = c == 'Y' ? 1 : c == 'N' ? 0 : 2;
    }
  }
  r.ok();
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
void country_info(uint8_t* b, FarPtr case_map) {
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

void Kernel::country_service(Regs& r) {
  Memory& mm = mem();
  if (r.ah() == 0x38) {
    uint16_t wanted = r.al() == 0xFF ? r.bx : r.al();
    if (wanted != 0 && wanted != kCountry) return r.fail(kErrInvalidCountry);
    if (r.dx != 0xFFFF) {
      uint8_t b[34] = {};
      country_info(b, case_map_);
      mm.write(r.ds, r.dx, b, sizeof b);
    }
    r.ax = r.bx = kCountry;
    return r.ok();
  }
  if (r.ah() == 0x66) {
    if (r.al() == 0x01) {
      r.bx = r.dx = kCodePage;
      return r.ok();
    }
    if (r.al() == 0x02 && r.bx == kCodePage) return r.ok();
    return r.fail(r.al() == 0x02 ? kErrInvalidCountry : uint16_t(kErrInvalidFunction));
  }

  if (r.al() >= 0x20 && r.al() <= 0x23) return capitalize(mm, r);
  // 65h: extended country information into ES:DI, CX bytes at most.
  if ((r.bx != 0xFFFF && r.bx != kCodePage) || (r.dx != 0xFFFF && r.dx != kCountry))
    return r.fail(kErrInvalidCountry);
  if (r.cx < 5) return r.fail(kErrInvalidFunction);
  FarPtr table;
  switch (r.al()) {
    case 0x01: {
      uint8_t b[41] = {0x01, 38, 0, uint8_t(kCountry), 0, uint8_t(kCodePage & 0xFF),
                       uint8_t(kCodePage >> 8)};
      country_info(b + 7, case_map_);
      uint16_t n = r.cx < sizeof b ? r.cx : uint16_t(sizeof b);  // a short buffer gets what fits
      mm.write(r.es, r.di, b, n);
      r.cx = n;
      return r.ok();
    }
    case 0x02: table = upcase_table_; break;
    case 0x04: table = fn_upcase_table_; break;
    case 0x05: table = fn_terminators_; break;
    case 0x06: table = collate_table_; break;
    case 0x07: table = dbcs_table_; break;
    default: return r.fail(kErrInvalidFunction);
  }
  mm.wb(r.es, r.di, r.al());
  mm.ww(r.es, uint16_t(r.di + 1), table.off);
  mm.ww(r.es, uint16_t(r.di + 3), table.seg);
  r.cx = 5;
  r.ok();
}

}  // namespace machine
