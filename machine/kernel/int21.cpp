// Every INT 21h function: which service answers it and whether BREAK ON
// makes it look for a Ctrl-C first.
#include <array>

#include "machine/kernel/console.h"
#include "machine/kernel/dos_errors.h"
#include "machine/kernel/exec.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

// Routes each INT 21h call to the code that serves it through a constant table keyed by AH and,
// where sub-functions differ, AL. The dispatcher looks up the row, may check for Ctrl-C, raises
// the InDOS count, runs the row's service on the caller's registers and then records a reported
// error. An index built at compile time gives the range of rows for each AH, so a lookup scans
// only that function's rows. Both the index and the scan depend on the table's order, which a
// compile-time check enforces. Calls can nest, so the count and the pointer to the current
// caller's registers are restored on the way out.
struct Int21 {
  using Serve = void (*)(Kernel&, Regs&);
  // Under BREAK ON most calls look for a Ctrl-C first. Not the console
  // functions (they have their own rules), the break flag itself, the calls
  // a Ctrl-C handler makes to find its process, nor the ends of a program.
  enum Break : bool { kNoCheck = false, kChecks = true };
  // Lies outside 0 to 255, so it can't be confused with a real AL; a row for AL=FFh would still be
  // distinct from it.
  static constexpr int kAnyAl = -1;
  // What the rows that share a function tell it.
  static constexpr bool kRead = false, kWrite = true;
  // Second argument of fcb_search, which serves both 11h and 12h.
  static constexpr bool kFindFirst = true, kFindNext = false;
  // Tells allocation_info (1Bh, 1Ch) and drive_parameters (1Fh, 32h) which drive the call means;
  // only the second form of each takes it from DL.
  static constexpr bool kCurrentDrive = false, kDriveInDl = true;
  // Separates 3Ch from 5Bh, which both end in create.
  static constexpr bool kMayExist = false, kMustBeNew = true;
  struct Row {
    uint8_t ah;
    // Signed and wider than a byte so that it holds kAnyAl beside every AL value; as a uint8_t, -1
    // would turn into FFh and match only that sub-function.
    int16_t al;  // a sub-function with a row of its own, or kAnyAl
    // Consulted only while the break flag is on; a function with no row at all is treated as
    // kChecks.
    Break brk;
    // A plain function pointer, so a row's lambda must capture nothing. That is also what lets the
    // whole table be a compile-time constant.
    Serve serve;
    const char* name;
  };

// Wraps a console method in a captureless lambda. This and the macros after it exist only for the
// table and are undefined right after it.
#define CON(fn) [](Kernel& k, Regs& r) { k.console().fn(r); }
#define FS(fn) [](Kernel& k, Regs& r) { k.fs().fn(r); }
// The argument is named inside a lambda without captures, so it has to be a constant such as
// kRead; a local variable would not compile.
#define FS_WITH(fn, arg) [](Kernel& k, Regs& r) { k.fs().fn(r, arg); }
#define KERNEL(fn) [](Kernel& k, Regs& r) { k.fn(r); }
#define EXEC(fn) [](Kernel& k, Regs& r) { k.exec().fn(r); }
#define NOTHING [](Kernel&, Regs&) {}
// Fails with carry set. The rows using it all have AH of 38h or more, so int21 also passes the
// error to note_error.
#define NO_SUCH_FUNCTION [](Kernel&, Regs& r) { r.fail(kErrInvalidFunction); }
// Gives the same AL=0 as a function without a row, but its rows are marked kNoCheck, so BREAK ON
// does not make these calls look for a Ctrl-C.
#define NULL_FUNCTION [](Kernel&, Regs& r) { r.set_al(0); }  // kept for CP/M: does nothing

  // Sorted by AH, then sub-function rows before the row for any AL.
  static constexpr Row kRows[] = {
      {0x00, kAnyAl, kNoCheck, [](Kernel& k, Regs&) { k.terminate(0, EndKind::Normal); }, "terminate"},
      {0x01, kAnyAl, kNoCheck, CON(input_echo), "character input with echo"},
      {0x02, kAnyAl, kNoCheck, CON(output_char), "character output"},
      {0x03, kAnyAl, kNoCheck, CON(aux_input), "auxiliary input"},
      {0x04, kAnyAl, kNoCheck, NOTHING, "auxiliary output"},  // no auxiliary device
      {0x05, kAnyAl, kNoCheck, NOTHING, "printer output"},    // nor a printer
      {0x06, kAnyAl, kNoCheck, CON(direct_io), "direct console I/O"},
      {0x07, kAnyAl, kNoCheck, CON(direct_input), "direct character input"},
      {0x08, kAnyAl, kNoCheck, CON(input_no_echo), "character input"},
      {0x09, kAnyAl, kNoCheck, CON(display_string), "display string"},
      {0x0A, kAnyAl, kNoCheck, CON(buffered_input), "buffered input"},
      {0x0B, kAnyAl, kNoCheck, CON(input_status), "input status"},
      {0x0C, kAnyAl, kNoCheck, CON(flush_and_read), "flush buffer and read"},
      {0x0D, kAnyAl, kChecks, [](Kernel&, Regs& r) { r.ok(); }, "disk reset"},  // nothing is cached
      {0x0E, kAnyAl, kChecks, FS(select_disk), "select disk"},
      {0x0F, kAnyAl, kChecks, FS(fcb_open), "open file (FCB)"},
      {0x10, kAnyAl, kChecks, FS(fcb_close), "close file (FCB)"},
      {0x11, kAnyAl, kChecks, FS_WITH(fcb_search, kFindFirst), "find first (FCB)"},
      {0x12, kAnyAl, kChecks, FS_WITH(fcb_search, kFindNext), "find next (FCB)"},
      {0x13, kAnyAl, kChecks, FS(fcb_delete), "delete (FCB)"},
      {0x14, kAnyAl, kChecks, FS_WITH(fcb_sequential, kRead), "sequential read (FCB)"},
      {0x15, kAnyAl, kChecks, FS_WITH(fcb_sequential, kWrite), "sequential write (FCB)"},
      {0x16, kAnyAl, kChecks, FS(fcb_create), "create file (FCB)"},
      {0x17, kAnyAl, kChecks, FS(fcb_rename), "rename (FCB)"},
      {0x18, kAnyAl, kNoCheck, NULL_FUNCTION, "null function"},
      {0x19, kAnyAl, kChecks, FS(current_disk), "current disk"},
      {0x1A, kAnyAl, kChecks, FS(set_transfer_address), "set DTA"},
      {0x1B, kAnyAl, kChecks, FS_WITH(allocation_info, kCurrentDrive), "allocation data, current drive"},
      {0x1C, kAnyAl, kChecks, FS_WITH(allocation_info, kDriveInDl), "allocation data"},
      {0x1D, kAnyAl, kNoCheck, NULL_FUNCTION, "null function"},
      {0x1E, kAnyAl, kNoCheck, NULL_FUNCTION, "null function"},
      {0x1F, kAnyAl, kChecks, FS_WITH(drive_parameters, kCurrentDrive), "drive parameter block, current drive"},
      {0x20, kAnyAl, kNoCheck, NULL_FUNCTION, "null function"},
      {0x21, kAnyAl, kChecks, FS_WITH(fcb_random, kRead), "random read (FCB)"},
      {0x22, kAnyAl, kChecks, FS_WITH(fcb_random, kWrite), "random write (FCB)"},
      {0x23, kAnyAl, kChecks, FS(fcb_size), "file size (FCB)"},
      {0x24, kAnyAl, kChecks, FS(fcb_set_random), "set random record (FCB)"},
      {0x25, kAnyAl, kChecks, KERNEL(set_vector), "set interrupt vector"},
      {0x26, kAnyAl, kChecks, KERNEL(create_psp), "create PSP"},
      {0x27, kAnyAl, kChecks, FS_WITH(fcb_block, kRead), "random block read (FCB)"},
      {0x28, kAnyAl, kChecks, FS_WITH(fcb_block, kWrite), "random block write (FCB)"},
      {0x29, kAnyAl, kChecks, FS(parse_fcb), "parse file name"},
      {0x2A, kAnyAl, kChecks, KERNEL(get_date), "get date"},
      {0x2B, kAnyAl, kChecks, KERNEL(set_date), "set date"},
      {0x2C, kAnyAl, kChecks, KERNEL(get_time), "get time"},
      {0x2D, kAnyAl, kChecks, KERNEL(set_time), "set time"},
      {0x2E, kAnyAl, kChecks, KERNEL(set_verify), "set verify flag"},
      {0x2F, kAnyAl, kChecks, FS(get_transfer_address), "get DTA"},
      {0x30, kAnyAl, kChecks, KERNEL(version), "version"},
      {0x31, kAnyAl, kNoCheck, EXEC(keep_process), "keep process"},
      {0x32, kAnyAl, kChecks, FS_WITH(drive_parameters, kDriveInDl), "drive parameter block"},
      {0x33, 0x00, kNoCheck, KERNEL(get_break), "get break flag"},
      {0x33, 0x01, kNoCheck, KERNEL(set_break), "set break flag"},
      {0x33, 0x02, kNoCheck, KERNEL(swap_break), "get and set break flag"},
      {0x33, 0x05, kNoCheck, KERNEL(boot_drive), "boot drive"},
      {0x33, 0x06, kNoCheck, KERNEL(true_version), "true version"},
      {0x33, kAnyAl, kNoCheck, [](Kernel&, Regs& r) { r.set_al(0xFF); r.ok(); }, "no such break call"},
      {0x34, kAnyAl, kNoCheck, KERNEL(indos_address), "InDOS flag address"},
      {0x35, kAnyAl, kChecks, KERNEL(get_vector), "get interrupt vector"},
      {0x36, kAnyAl, kChecks, FS(free_space), "free disk space"},
      {0x37, kAnyAl, kChecks, KERNEL(switch_char), "switch character"},
      {0x38, kAnyAl, kChecks, KERNEL(country_info), "country information"},
      {0x39, kAnyAl, kChecks, FS(make_dir), "make directory"},
      {0x3A, kAnyAl, kChecks, FS(remove_dir), "remove directory"},
      {0x3B, kAnyAl, kChecks, FS(change_dir), "change directory"},
      {0x3C, kAnyAl, kChecks, FS_WITH(create, kMayExist), "create file"},
      {0x3D, kAnyAl, kChecks, FS(open), "open file"},
      {0x3E, kAnyAl, kChecks, FS(close), "close handle"},
      {0x3F, kAnyAl, kChecks, FS(read), "read"},
      {0x40, kAnyAl, kChecks, FS(write), "write"},
      {0x41, kAnyAl, kChecks, FS(remove), "delete file"},
      {0x42, kAnyAl, kChecks, FS(seek), "move file pointer"},
      {0x43, kAnyAl, kChecks, FS(attributes), "file attributes"},
      {0x44, 0x00, kChecks, FS(device_info), "IOCTL: device information"},
      {0x44, 0x01, kChecks, FS(set_device_info), "IOCTL: set device information"},
      {0x44, 0x06, kChecks, FS(input_status), "IOCTL: input status"},
      {0x44, 0x07, kChecks, FS(output_status), "IOCTL: output status"},
      {0x44, 0x08, kChecks, FS(removable), "IOCTL: removable medium"},
      {0x44, 0x09, kChecks, FS(remote_drive), "IOCTL: remote drive"},
      {0x44, 0x0A, kChecks, FS(remote_handle), "IOCTL: remote handle"},
      {0x44, 0x0B, kChecks, [](Kernel&, Regs& r) { r.ok(); }, "IOCTL: sharing retries"},  // nothing is shared
      {0x44, 0x0E, kChecks, FS(logical_drive), "IOCTL: get logical drive"},
      {0x44, 0x0F, kChecks, FS(logical_drive), "IOCTL: set logical drive"},
      {0x44, kAnyAl, kChecks, FS(other_ioctl), "IOCTL: not supported"},
      {0x45, kAnyAl, kChecks, FS(dup), "duplicate handle"},
      {0x46, kAnyAl, kChecks, FS(force_dup), "force duplicate handle"},
      {0x47, kAnyAl, kChecks, FS(get_cwd), "current directory"},
      {0x48, kAnyAl, kChecks, KERNEL(allocate_memory), "allocate memory"},
      {0x49, kAnyAl, kChecks, KERNEL(free_memory), "free memory"},
      {0x4A, kAnyAl, kChecks, KERNEL(resize_memory), "resize memory block"},
      {0x4B, 0x00, kChecks, EXEC(load_and_execute), "load and execute"},
      {0x4B, 0x01, kChecks, EXEC(load_only), "load without starting"},
      {0x4B, 0x03, kChecks, EXEC(load_overlay), "load overlay"},
      {0x4B, kAnyAl, kChecks, NO_SUCH_FUNCTION, "load: not supported"},
      {0x4C, kAnyAl, kNoCheck, [](Kernel& k, Regs& r) { k.terminate(r.al(), EndKind::Normal); }, "exit"},
      {0x4D, kAnyAl, kChecks, KERNEL(child_status), "child's exit code"},
      {0x4E, kAnyAl, kChecks, FS(find_first), "find first"},
      {0x4F, kAnyAl, kChecks, FS(find_next), "find next"},
      {0x50, kAnyAl, kNoCheck, KERNEL(set_psp), "set PSP"},
      {0x51, kAnyAl, kNoCheck, KERNEL(get_psp), "get PSP"},
      {0x52, kAnyAl, kChecks, KERNEL(list_of_lists), "List of Lists"},
      {0x53, kAnyAl, kChecks, KERNEL(translate_bpb), "translate BPB to drive parameter block"},
      {0x54, kAnyAl, kChecks, KERNEL(get_verify), "get verify flag"},
      {0x55, kAnyAl, kChecks, KERNEL(create_child_psp), "create child PSP"},
      {0x56, kAnyAl, kChecks, FS(rename), "rename"},
      {0x57, kAnyAl, kChecks, FS(file_time), "file date and time"},
      {0x58, 0x00, kChecks, KERNEL(get_strategy), "get allocation strategy"},
      {0x58, 0x01, kChecks, KERNEL(set_strategy), "set allocation strategy"},
      {0x58, 0x02, kChecks, KERNEL(get_umb_link), "get UMB link"},
      {0x58, 0x03, kChecks, KERNEL(set_umb_link), "set UMB link"},
      {0x58, kAnyAl, kChecks, NO_SUCH_FUNCTION, "allocation: not supported"},
      {0x59, kAnyAl, kNoCheck, KERNEL(extended_error), "extended error"},
      {0x5A, kAnyAl, kChecks, FS(create_temp), "create temporary file"},
      {0x5B, kAnyAl, kChecks, FS_WITH(create, kMustBeNew), "create new file"},
      {0x5C, kAnyAl, kChecks, FS(lock_region), "lock or unlock a region"},
      {0x5D, 0x06, kNoCheck, KERNEL(swappable_data_area), "swappable data area"},
      {0x5D, 0x0A, kChecks, KERNEL(set_extended_error), "set extended error"},
      {0x5D, kAnyAl, kChecks, NO_SUCH_FUNCTION, "server calls: no network; 5D00h calling itself"},
      {0x5E, 0x00, kChecks, KERNEL(get_machine_name), "get machine name"},
      {0x5E, 0x01, kChecks, KERNEL(set_machine_name), "set machine name"},
      {0x5E, kAnyAl, kChecks, NO_SUCH_FUNCTION, "printer set-up: no network"},
      {0x5F, 0x02, kChecks, KERNEL(redirection_entry), "redirection list entry"},
      {0x5F, kAnyAl, kChecks, NO_SUCH_FUNCTION, "redirection: no network"},
      {0x60, kAnyAl, kChecks, FS(truename), "canonical name"},
      {0x61, kAnyAl, kNoCheck, NULL_FUNCTION, "null function"},
      {0x62, kAnyAl, kNoCheck, KERNEL(get_psp), "get PSP"},
      {0x63, 0x00, kChecks, KERNEL(dbcs_table), "DBCS lead-byte table"},
      {0x63, kAnyAl, kChecks, NO_SUCH_FUNCTION, "DBCS console flags"},
      {0x65, 0x01, kChecks, KERNEL(extended_country_info), "extended country information"},
      {0x65, 0x02, kChecks, KERNEL(country_table), "upper-case table"},
      {0x65, 0x04, kChecks, KERNEL(country_table), "filename upper-case table"},
      {0x65, 0x05, kChecks, KERNEL(country_table), "filename terminators"},
      {0x65, 0x06, kChecks, KERNEL(country_table), "collating sequence"},
      {0x65, 0x07, kChecks, KERNEL(country_table), "double-byte character set"},
      {0x65, 0x20, kChecks, KERNEL(upper_char), "upper-case a character"},
      {0x65, 0x21, kChecks, KERNEL(upper_bytes), "upper-case a buffer"},
      {0x65, 0x22, kChecks, KERNEL(upper_string), "upper-case a string"},
      {0x65, 0x23, kChecks, KERNEL(yes_or_no), "yes or no"},
      {0x65, kAnyAl, kChecks, KERNEL(unknown_country_info), "country information: not supported"},
      {0x66, 0x01, kChecks, KERNEL(get_code_page), "get code page"},
      {0x66, 0x02, kChecks, KERNEL(set_code_page), "set code page"},
      {0x66, kAnyAl, kChecks, NO_SUCH_FUNCTION, "code page: not supported"},
      {0x67, kAnyAl, kChecks, FS(set_handle_count), "set handle count"},
      {0x68, kAnyAl, kChecks, FS(commit), "commit file"},
      {0x69, kAnyAl, kChecks, FS(serial_number), "disk serial number"},
      {0x6A, kAnyAl, kChecks, FS(commit), "commit file"},
      {0x6B, kAnyAl, kNoCheck, NULL_FUNCTION, "null function"},
      {0x6C, kAnyAl, kChecks, FS(ext_open), "extended open or create"},
      {0x71, kAnyAl, kChecks, [](Kernel&, Regs& r) { r.fail(0x7100); }, "long names: not supported"},
      {0xFE, 0x01, kChecks, FS(host_copy), "copy between handles inside the host"},
      {0xFE, 0x02, kChecks, FS(same_file), "whether two names lead to one host file"},
  };

#undef CON
#undef FS
#undef FS_WITH
#undef KERNEL
#undef EXEC
#undef NOTHING
#undef NULL_FUNCTION
#undef NO_SUCH_FUNCTION

  // The row serving AH and AL, or null when there is none. The pointer leads into the static
  // table, so it stays valid and nobody frees it.
  static const Row* find(uint8_t ah, uint8_t al);
};

namespace {

// Compares each row with the one before it. AH may not fall, and within one AH the AL values must
// rise strictly, so a duplicate row is refused too.
constexpr bool sorted(const auto& rows) {
  for (size_t i = 1; i < std::size(rows); ++i) {
    const Int21::Row &a = rows[i - 1], &b = rows[i];
    // An any-AL row followed by another row of the same AH is an error, because find would stop at
    // it and never reach the later one. The reverse is fine: 33h/06h followed by 33h/any passes
    // since the second AL is kAnyAl.
    if (a.ah > b.ah || (a.ah == b.ah && (a.al == Int21::kAnyAl || (b.al != Int21::kAnyAl && a.al >= b.al))))
      return false;
  }
  return true;
}
// A row put in the wrong place stops the build here, instead of making find miss a function or
// answer with the wrong service at run time.
static_assert(sorted(Int21::kRows), "INT 21h rows out of order");

// Where each AH's rows start in the table; AH + 1 is where they end.
constexpr std::array<uint16_t, 257> first_rows(const auto& rows) {
  // One entry more than there are AH values, so that AH=FFh also has an end to read at index 256.
  std::array<uint16_t, 257> first{};
  // Never moves back: one pass over the rows fills the whole index, which works only because AH
  // ascends.
  size_t i = 0;
  // An int, since the loop has to reach 256, which a uint8_t cannot hold. At 256 every row is
  // below the limit, so the last entry is the number of rows.
  for (int ah = 0; ah <= 256; ++ah) {
    while (i < std::size(rows) && rows[i].ah < ah) ++i;
    // An AH without rows gets the same index as the next AH, which makes its range empty; 64h is
    // such a case.
    first[ah] = uint16_t(i);
  }
  return first;
}
// For example, 00h to 32h have one row each, 51 in all, so kFirst[33h] is 51; the six rows of 33h
// make kFirst[34h] 57.
constexpr std::array<uint16_t, 257> kFirst = first_rows(Int21::kRows);

}  // namespace

// Takes the first match in the AH's range, so an exact AL wins over the any-AL row behind it.
// AX=3305h scans from row 51 and stops at row 54, the boot drive; AX=3303h matches no exact row
// and falls through to row 56.
const Int21::Row* Int21::find(uint8_t ah, uint8_t al) {
  for (uint16_t i = kFirst[ah]; i < kFirst[ah + 1]; ++i)
    if (kRows[i].al == kAnyAl || kRows[i].al == al) return &kRows[i];
  // Reached for an AH with no rows, and for an AH whose rows don't cover this AL and have no
  // any-AL row, such as FEh with AL=03h.
  return nullptr;
}

namespace {

// The InDOS count, one higher while a call is in progress.
struct InDos {
  Memory& mem;
  // Address of the count byte; segment 0 means that this call is not counted.
  FarPtr at;
  InDos(Memory& m, FarPtr p) : mem(m), at(p) {
    // Adds to the byte in machine memory instead of setting it to 1, so a nested call takes it
    // from 1 to 2 and back to 1.
    if (at.seg) mem.wb(at.seg, at.off, uint8_t(mem.rb(at.seg, at.off) + 1));
  }
  // Undoes the constructor's step on leaving the scope. It reads the byte again rather than
  // restoring a saved value, so a change made to it during the call is kept.
  ~InDos() {
    if (at.seg) mem.wb(at.seg, at.off, uint8_t(mem.rb(at.seg, at.off) - 1));
  }
};

}  // namespace

// Serves one call: the registers in r are both its input and its result. The order matters: the
// parameter list of 5D00h is taken in first, then the row is found, the break check made, the
// count raised and the service run.
void Kernel::int21(Regs& r) {
  struct Caller {
    // A reference to the kernel's caller_, so assigning to it changes the kernel's own pointer.
    const Regs*& now;
    const Regs* const outer;
    // The initialisers run before the body, so outer holds the previous caller when now is
    // overwritten. A nested call thereby gives caller_ back to the call around it.
    Caller(const Regs*& p, const Regs* r) : now(p), outer(p) { now = r; }
    ~Caller() { now = outer; }
  } caller(caller_, &r);
  // 5D00h makes the call its parameter list holds, as if made directly.
  if (r.ax == 0x5D00) server_call(r);
  // Read after server_call, which may have replaced the registers, and kept in a copy because the
  // service can overwrite AX while the error check below still needs the function number. If AX is
  // still 5D00h, the any-AL row of 5Dh refuses the call.
  const uint8_t ah = r.ah();
  const Int21::Row* row = Int21::find(ah, r.al());
  // Comes before the service runs and before the InDOS count goes up, so the check happens with
  // nothing of this call done yet.
  if (break_flag_ && (!row || row->brk == Int21::kChecks)) console_->check_break();
  // A function without a row answers AL=00h and leaves the rest, as DOS does.
  if (!row) return r.set_al(0);
  // Calls that start or end a process leave DOS, as far as InDOS tells.
  const bool leaves = ah == 0x00 || ah == 0x31 || ah == 0x4B || ah == 0x4C;
  // The count is the byte after the one dos_flags_ points at. Opening a file (3Dh) raises it from
  // 0 to 1 until int21 returns; an exit (4Ch) gets an empty pointer and leaves it alone.
  InDos count(mem(), leaves ? FarPtr{} : FarPtr{dos_flags_.seg, uint16_t(dos_flags_.off + 1)});
  row->serve(*this, r);
  // From 38h on, calls report failure with carry set and the error in AX.
  if (ah >= 0x38 && ah != 0x59 && ah != 0x71 && r.carry()) note_error(r.ax);
  // Runs while count and caller are still alive, so the InDOS byte is still raised and caller_
  // still points at r. A function without a row has returned earlier and does not get here.
  if (sda_known_) sync_sda();
}

}  // namespace machine
