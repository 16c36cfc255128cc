// Every INT 21h function: which service answers it and whether BREAK ON
// makes it look for a Ctrl-C first.
#include <array>

#include "machine/kernel/console.h"
#include "machine/kernel/exec.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

struct Int21 {
  using Serve = void (*)(Kernel&, Regs&);
  // Under BREAK ON most calls look for a Ctrl-C first. Not the console
  // functions (they have their own rules), the break flag itself, the calls
  // a Ctrl-C handler makes to find its process, nor the ends of a program.
  enum Break : bool { kNoCheck = false, kChecks = true };
  static constexpr int kAnyAl = -1;
  struct Row {
    uint8_t ah;
    int16_t al;  // a sub-function with a row of its own, or kAnyAl
    Break brk;
    Serve serve;
    const char* name;
  };

#define CON [](Kernel& k, Regs& r) { k.console().service(r); }
#define FS(fn) [](Kernel& k, Regs& r) { k.fs().fn(r); }
#define KERNEL(fn) [](Kernel& k, Regs& r) { k.fn(r); }
#define EXEC [](Kernel& k, Regs& r) { k.exec().service(r); }

  // Sorted by AH, then sub-function rows before the row for any AL.
  static constexpr Row kRows[] = {
      {0x00, kAnyAl, kNoCheck, [](Kernel& k, Regs&) { k.terminate(0, EndKind::Normal); }, "terminate"},
      {0x01, kAnyAl, kNoCheck, CON, "character input with echo"},
      {0x02, kAnyAl, kNoCheck, CON, "character output"},
      {0x03, kAnyAl, kNoCheck, CON, "auxiliary input"},
      {0x04, kAnyAl, kNoCheck, CON, "auxiliary output"},
      {0x05, kAnyAl, kNoCheck, CON, "printer output"},
      {0x06, kAnyAl, kNoCheck, CON, "direct console I/O"},
      {0x07, kAnyAl, kNoCheck, CON, "direct character input"},
      {0x08, kAnyAl, kNoCheck, CON, "character input"},
      {0x09, kAnyAl, kNoCheck, CON, "display string"},
      {0x0A, kAnyAl, kNoCheck, CON, "buffered input"},
      {0x0B, kAnyAl, kNoCheck, CON, "input status"},
      {0x0C, kAnyAl, kNoCheck, CON, "flush buffer and read"},
      {0x0D, kAnyAl, kChecks, [](Kernel&, Regs& r) { r.ok(); }, "disk reset"},  // nothing is cached
      {0x0E, kAnyAl, kChecks, FS(select_disk), "select disk"},
      {0x19, kAnyAl, kChecks, FS(current_disk), "current disk"},
      {0x1A, kAnyAl, kChecks, FS(set_transfer_address), "set DTA"},
      {0x25, kAnyAl, kChecks, KERNEL(set_vector), "set interrupt vector"},
      {0x26, kAnyAl, kChecks, KERNEL(create_psp), "create PSP"},
      {0x29, kAnyAl, kChecks, FS(parse_fcb), "parse file name"},
      {0x2A, kAnyAl, kChecks, KERNEL(clock_service), "get date"},
      {0x2B, kAnyAl, kChecks, KERNEL(clock_service), "set date"},
      {0x2C, kAnyAl, kChecks, KERNEL(clock_service), "get time"},
      {0x2D, kAnyAl, kChecks, KERNEL(clock_service), "set time"},
      {0x2E, kAnyAl, kChecks, KERNEL(set_verify), "set verify flag"},
      {0x2F, kAnyAl, kChecks, FS(get_transfer_address), "get DTA"},
      {0x30, kAnyAl, kChecks, KERNEL(version), "version"},
      {0x31, kAnyAl, kNoCheck, EXEC, "keep process"},
      {0x33, kAnyAl, kNoCheck, KERNEL(break_and_boot), "break flag, boot drive, true version"},
      {0x35, kAnyAl, kChecks, KERNEL(get_vector), "get interrupt vector"},
      {0x36, kAnyAl, kChecks, FS(free_space), "free disk space"},
      {0x38, kAnyAl, kChecks, KERNEL(country_service), "country information"},
      {0x39, kAnyAl, kChecks, FS(make_dir), "make directory"},
      {0x3A, kAnyAl, kChecks, FS(remove_dir), "remove directory"},
      {0x3B, kAnyAl, kChecks, FS(change_dir), "change directory"},
      {0x3C, kAnyAl, kChecks, [](Kernel& k, Regs& r) { k.fs().create(r, false); }, "create file"},
      {0x3D, kAnyAl, kChecks, FS(open), "open file"},
      {0x3E, kAnyAl, kChecks, FS(close), "close handle"},
      {0x3F, kAnyAl, kChecks, FS(read), "read"},
      {0x40, kAnyAl, kChecks, FS(write), "write"},
      {0x41, kAnyAl, kChecks, FS(remove), "delete file"},
      {0x42, kAnyAl, kChecks, FS(seek), "move file pointer"},
      {0x43, kAnyAl, kChecks, FS(attributes), "file attributes"},
      {0x44, kAnyAl, kChecks, FS(ioctl), "IOCTL"},
      {0x45, kAnyAl, kChecks, FS(dup), "duplicate handle"},
      {0x46, kAnyAl, kChecks, FS(force_dup), "force duplicate handle"},
      {0x47, kAnyAl, kChecks, FS(get_cwd), "current directory"},
      {0x48, kAnyAl, kChecks, KERNEL(memory_service), "allocate memory"},
      {0x49, kAnyAl, kChecks, KERNEL(memory_service), "free memory"},
      {0x4A, kAnyAl, kChecks, KERNEL(memory_service), "resize memory block"},
      {0x4B, kAnyAl, kChecks, EXEC, "load and execute"},
      {0x4C, kAnyAl, kNoCheck, [](Kernel& k, Regs& r) { k.terminate(r.al(), EndKind::Normal); }, "exit"},
      {0x4D, kAnyAl, kChecks, KERNEL(child_status), "child's exit code"},
      {0x4E, kAnyAl, kChecks, FS(find_first), "find first"},
      {0x4F, kAnyAl, kChecks, FS(find_next), "find next"},
      {0x50, kAnyAl, kNoCheck, KERNEL(set_psp), "set PSP"},
      {0x51, kAnyAl, kNoCheck, KERNEL(get_psp), "get PSP"},
      {0x52, kAnyAl, kChecks, KERNEL(memory_service), "List of Lists"},
      {0x54, kAnyAl, kChecks, KERNEL(get_verify), "get verify flag"},
      {0x55, kAnyAl, kChecks, KERNEL(create_child_psp), "create child PSP"},
      {0x56, kAnyAl, kChecks, FS(rename), "rename"},
      {0x57, kAnyAl, kChecks, FS(file_time), "file date and time"},
      {0x58, kAnyAl, kChecks, KERNEL(memory_service), "allocation strategy, UMB link"},
      {0x5A, kAnyAl, kChecks, FS(create_temp), "create temporary file"},
      {0x5B, kAnyAl, kChecks, [](Kernel& k, Regs& r) { k.fs().create(r, true); }, "create new file"},
      {0x60, kAnyAl, kChecks, FS(truename), "canonical name"},
      {0x62, kAnyAl, kNoCheck, KERNEL(get_psp), "get PSP"},
      {0x65, kAnyAl, kChecks, KERNEL(country_service), "extended country information"},
      {0x66, kAnyAl, kChecks, KERNEL(country_service), "code page"},
      {0x69, kAnyAl, kChecks, FS(serial_number), "disk serial number"},
      {0x6C, kAnyAl, kChecks, FS(ext_open), "extended open or create"},
      {0xFE, 0x01, kChecks, FS(host_copy), "copy between handles inside the host"},
  };

#undef CON
#undef FS
#undef KERNEL
#undef EXEC

  static const Row* find(uint8_t ah, uint8_t al);
};

namespace {

constexpr bool sorted(const auto& rows) {
  for (size_t i = 1; i < std::size(rows); ++i) {
    const Int21::Row &a = rows[i - 1], &b = rows[i];
    if (a.ah > b.ah || (a.ah == b.ah && (a.al == Int21::kAnyAl || (b.al != Int21::kAnyAl && a.al >= b.al))))
      return false;
  }
  return true;
}
static_assert(sorted(Int21::kRows), "INT 21h rows out of order");

// Where each AH's rows start in the table; AH + 1 is where they end.
constexpr std::array<uint16_t, 257> first_rows(const auto& rows) {
  std::array<uint16_t, 257> first{};
  size_t i = 0;
  for (int ah = 0; ah <= 256; ++ah) {
    while (i < std::size(rows) && rows[i].ah < ah) ++i;
    first[ah] = uint16_t(i);
  }
  return first;
}
constexpr std::array<uint16_t, 257> kFirst = first_rows(Int21::kRows);

}  // namespace

const Int21::Row* Int21::find(uint8_t ah, uint8_t al) {
  for (uint16_t i = kFirst[ah]; i < kFirst[ah + 1]; ++i)
    if (kRows[i].al == kAnyAl || kRows[i].al == al) return &kRows[i];
  return nullptr;
}

void Kernel::int21(Regs& r) {
  struct Caller {
    const Regs*& now;
    const Regs* const outer;
    Caller(const Regs*& p, const Regs* r) : now(p), outer(p) { now = r; }
    ~Caller() { now = outer; }
  } caller(caller_, &r);
  const Int21::Row* row = Int21::find(r.ah(), r.al());
  if (break_flag_ && (!row || row->brk == Int21::kChecks)) console_->check_break();
  if (row) row->serve(*this, r);
  else r.fail(kErrInvalidFunction);
}

}  // namespace machine
