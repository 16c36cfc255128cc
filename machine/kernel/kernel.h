// The DOS kernel: the INT 21h entry and the state that its services share.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/bios/clock.h"
#include "machine/cpu/regs.h"
#include "machine/kernel/arena.h"
#include "machine/machine.h"

namespace machine {

class Console;
class Exec;
class FileSystem;

// What the launcher gives to start the first process (the shell).
struct FirstProcess {
  std::string program;           // its DOS path, e.g. Z:\COMMAND.COM
  std::string tail;              // command tail as DOS passes it (leading blank)
  std::vector<std::string> env;  // NAME=value strings
  uint16_t env_bytes = 1024;     // size of the environment block
  uint16_t block_paras = 0x810;  // its memory block: PSP plus the shell's transfer area
};

// The answers an INT 24h handler may give, in AL.
enum class CritAction : uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };

// How a process ended, as 4Dh reports it in AH.
enum class EndKind : uint8_t { Normal = 0, CtrlC = 1, CriticalError = 2, Resident = 3 };

struct ExitStatus {
  uint8_t code = 0;
  EndKind kind = EndKind::Normal;
};

class Kernel {
 public:
  // Kernel data lives below the arena: the List of Lists, the NUL device
  // header, the country tables and what reserve_data hands out.
  static constexpr uint16_t kDataSeg = 0x0070;
  static constexpr uint16_t kListOfLists = 0x0026;  // the first MCB's segment is at -2
  static constexpr uint16_t kNulDevice = kListOfLists + 0x22;
  static constexpr uint8_t kVersionMajor = 5, kVersionMinor = 0;
  static constexpr uint8_t kOemQuillix = 0xFD;
  // The Quillix kernel's own version, reported by 30h in BL (major), CH, CL.
  static constexpr uint8_t kQuillixMajor = 1, kQuillixMinor = 0, kQuillixPatch = 0;

  explicit Kernel(Machine& m);
  ~Kernel();

  Machine& machine() { return m_; }
  Memory& mem() { return m_.mem(); }
  FileSystem& fs() { return *fs_; }
  Console& console() { return *console_; }
  Exec& exec() { return *exec_; }
  Arena& arena() { return arena_; }

  // INT 21h: function in AH, sub-function in AL; carry and AX report failure.
  // Which service answers each function is the table in int21.cpp.
  void int21(Regs& r);

  // The PSP segment of the running process.
  uint16_t current_psp() const { return current_psp_; }
  void set_current_psp(uint16_t psp) {
    current_psp_ = psp;
    mem().ww(sda_.seg, uint16_t(sda_.off + kSdaPsp), psp);
  }

  // Launcher settings, before the first process starts: the upper-memory
  // regions (replaces the arena; an empty list means no upper memory), the
  // boot drive (1 = A).
  bool set_upper_memory(const std::vector<UmbRegion>& regions, std::string* error);
  void set_boot_drive(uint8_t drive) { boot_drive_ = drive; }

  // Flags that programs set: 3301h (Ctrl-C checked on every call) and 2Eh.
  bool break_checking() const { return break_flag_; }
  bool verify() const { return verify_; }

  // Creates the first process: environment block, PSP, its named memory block;
  // it becomes the current process and its own parent. Returns its PSP segment,
  // or 0 when memory for it cannot be had. A tail longer than 126 characters
  // is cut there, as DOS cannot pass more.
  uint16_t start_first_process(const FirstProcess& p);

  // Building blocks of a process, for the first one and for exec: an
  // environment block with the variable strings `vars` (each NUL-ended, the
  // final empty string not included) and the program's path behind them,
  // owned by `owner`; and a PSP at `psp` for a block ending at `top`.
  uint16_t make_environment(const std::string& vars, const std::string& program,
                            uint16_t min_bytes, uint16_t owner);
  // The variable strings of the environment block at `seg` in the form that
  // make_environment takes; a block without its final empty string is read
  // to the end of its memory block, never beyond.
  std::string environment_variables(uint16_t seg) const;
  void build_psp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t env,
                 const std::string& tail);

  // Ends the current process (4Ch, 00h, INT 20h, 31h, INT 27h, Ctrl-C,
  // Abort, a CPU exception). A child's handles are closed and its memory
  // freed (a resident one keeps both), the vectors 22h-24h come back from its
  // PSP, and its parent becomes current with its DTA at PSP:80h; a process
  // that is its own parent (the shell) keeps all of that. Then control goes to the INT 22h address
  // stored in the ending process's PSP at 0Ah. A native callback there is
  // called: the shell writes the address of one into its PSP that unwinds
  // with a C++ exception back to its command loop, and a native caller's
  // child has one that ends its run. Code on the CPU there is where the
  // parent goes on, with the stack its PSP:2Eh names (see Exec). When this
  // returns, callers simply return to theirs.
  void terminate(uint8_t code, EndKind kind);
  ExitStatus last_exit() const { return last_exit_; }
  // Called with the PSP of every process that ends without staying resident,
  // once its memory is freed (the memory drivers free what it held).
  void on_process_end(std::function<void(uint16_t psp)> fn) { process_end_ = std::move(fn); }

  // The PC's clock now (host clock plus the offset DATE and TIME set).
  ClockTime now() const;

  // Ctrl-C or Ctrl-Break seen by a console read or a break check: raises INT 23h
  // through its vector, as DOS does. A handler that returns with carry set asks
  // for the current process to end; then this terminates it.
  void ctrl_c();

  // True while an INT 24h handler runs: console I/O then goes to the console
  // itself, whatever the standard handles point at.
  bool in_critical_error() const { return in_crit_; }

  // Raises INT 24h through its vector with DOS's register conventions (AH the
  // error's class and allowed answers, AL the drive, DI the error code, BP:SI the
  // device header) and returns the handler's answer as DOS enforces it: an
  // answer that is not allowed becomes Fail, a Fail that is not allowed Abort.
  // On Fail the caller fails its call with error 83. Abort terminates the
  // current process (see terminate) and does not return unless the machine
  // powered off. An error raised while the handler runs is failed at once.
  CritAction critical_error(uint8_t ah, uint8_t drive, uint8_t code, FarPtr device_header);

  // A piece of kernel data memory (word aligned, zeroed) for tables that
  // programs reach by far pointer. Offset 0 when the area is used up.
  FarPtr reserve_data(uint16_t bytes);

 private:
  friend struct Int21;
  // INT 21h services of the kernel itself (int21.cpp routes them).
  // memory_service.cpp
  void allocate_memory(Regs& r);  // 48h
  void free_memory(Regs& r);      // 49h
  void resize_memory(Regs& r);    // 4Ah
  void list_of_lists(Regs& r);    // 52h
  void get_strategy(Regs& r);     // 5800h
  void set_strategy(Regs& r);     // 5801h
  void get_umb_link(Regs& r);     // 5802h
  void set_umb_link(Regs& r);     // 5803h
  // kernel.cpp
  void get_date(Regs& r);  // 2Ah
  void set_date(Regs& r);  // 2Bh
  void get_time(Regs& r);  // 2Ch
  void set_time(Regs& r);  // 2Dh
  // country.cpp
  void country_info(Regs& r);           // 38h
  bool country_request(Regs& r);
  void extended_country_info(Regs& r);  // 6501h
  void country_table(Regs& r);          // 6502h, 6504h-6507h
  void unknown_country_info(Regs& r);   // the other 65h below 20h
  void upper_char(Regs& r);             // 6520h
  void upper_bytes(Regs& r);            // 6521h
  void upper_string(Regs& r);           // 6522h
  void yes_or_no(Regs& r);              // 6523h
  void get_code_page(Regs& r);          // 6601h
  void set_code_page(Regs& r);          // 6602h
  // settings.cpp
  void set_vector(Regs& r);
  void get_vector(Regs& r);
  void set_verify(Regs& r);
  void get_verify(Regs& r);
  void version(Regs& r);
  void get_break(Regs& r);        // 3300h
  void set_break(Regs& r);        // 3301h
  void swap_break(Regs& r);       // 3302h
  void boot_drive(Regs& r);       // 3305h
  void true_version(Regs& r);     // 3306h
  void set_psp(Regs& r);
  void get_psp(Regs& r);
  void child_status(Regs& r);
  void indos_address(Regs& r);
  void switch_char(Regs& r);
  void extended_error(Regs& r);
  // A failing call's error, as 59h reports it later.
  void note_error(uint16_t code) {
    last_error_ = code;
    set_error_.reset();
  }
  // dos_internals.cpp
  void swappable_data_area(Regs& r);  // 5D06h
  void set_extended_error(Regs& r);   // 5D0Ah
  // 5D00h: the caller's registers become those of the list at DS:DX.
  void server_call(Regs& r);
  void get_machine_name(Regs& r);     // 5E00h
  void set_machine_name(Regs& r);     // 5E01h
  void redirection_entry(Regs& r);    // 5F02h
  void dbcs_table(Regs& r);           // 6300h
  void translate_bpb(Regs& r);        // 53h
  // The swappable data area's fields that follow DOS calls, brought up to
  // date when what they show has changed. Only a program told where the
  // area lies (5D06h, or 34h: the InDOS count is in it) can read them, so
  // until one asks they are left alone.
  void sync_sda();
  // process.cpp
  void create_psp(Regs& r);        // 26h
  void create_child_psp(Regs& r);  // 55h
  void copy_psp(uint16_t from, uint16_t seg);
  void install_defaults();
  // Shows `message` on the console and ends the current process.
  void end_on_exception(const char* message);
  bool irq_in_service(int line);
  // The registers INT 23h and INT 24h handlers start from: the caller's of
  // the DOS call in progress, on its stack; a native caller has none, and
  // then they run on the kernel's own.
  Regs handler_regs() const;
  void write_list_of_lists();
  void setup_country_tables();

  Machine& m_;
  Arena arena_;
  std::unique_ptr<FileSystem> fs_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Exec> exec_;
  uint16_t current_psp_ = 0;
  ExitStatus last_exit_;
  bool break_flag_ = false;
  bool verify_ = false;
  uint8_t boot_drive_ = 3;
  bool in_crit_ = false;
  const Regs* caller_ = nullptr;  // the innermost INT 21h call in progress
  FarPtr handler_stack_;          // its top
  // The swappable data area (5D06h): the critical-error flag, the InDOS
  // count, the last error, the DTA, the current PSP, the current drive...
  static constexpr uint16_t kSdaBytes = 0x30, kSdaAlwaysSwapped = 0x18, kSdaPsp = 0x10;
  FarPtr sda_;
  FarPtr dos_flags_;              // the critical-error flag, then the InDOS count (the SDA's start)
  // An error that 5D0Ah set, as 59h gives it back: AX BX CX DX DI ES.
  struct SetError {
    uint16_t ax, bx, cx, dx, di, es;
  };
  std::optional<SetError> set_error_;
  uint16_t last_error_ = 0;
  // What the area shows, packed, as last written (a DOS call mostly changes
  // none of it); all ones when it is to be written again.
  std::array<uint64_t, 2> sda_shows_ = {~0ull, ~0ull};
  bool sda_known_ = false;
  // What 5E01h set: none at first, the name all blanks.
  struct MachineName {
    uint8_t valid = 0, netbios = 0;
    uint8_t name[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0};
  };
  MachineName machine_name_;
  uint16_t data_free_ = 0;
  FarPtr default_int22_;
  FarPtr upcase_table_, fn_upcase_table_, fn_terminators_, collate_table_, dbcs_table_;
  FarPtr case_map_;
  std::function<void(uint16_t)> process_end_;
};

}  // namespace machine
