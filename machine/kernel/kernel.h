// The DOS kernel: the INT 21h entry and the state that its services share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/cpu/regs.h"
#include "machine/machine.h"

namespace machine {

class FileSystem;

// The DOS clock's reading.
struct DosTime {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, weekday = 2;  // weekday 0 = Sunday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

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

class Kernel {
 public:
  explicit Kernel(Machine& m);
  ~Kernel();

  Machine& machine() { return m_; }
  Memory& mem() { return m_.mem(); }
  FileSystem& fs() { return *fs_; }

  // INT 21h: function in AH, sub-function in AL; carry and AX report failure.
  void int21(Regs& r);

  // The PSP segment of the running process.
  uint16_t current_psp() const { return current_psp_; }
  void set_current_psp(uint16_t psp) { current_psp_ = psp; }

  // Creates the first process: environment block, PSP, its named memory block;
  // it becomes the current process and its own parent. Returns its PSP segment.
  uint16_t start_first_process(const FirstProcess& p);

  // The DOS clock now (host clock plus the offset DATE and TIME set).
  DosTime now() const;

  // Ctrl-C or Ctrl-Break seen by a console read or a break check: raises INT 23h
  // through its vector, as DOS does.
  void ctrl_c();

  // Raises INT 24h through its vector with DOS's register conventions (AH the
  // error's class and allowed answers, AL the drive, DI the error code, BP:SI the
  // device header) and returns the handler's answer as DOS enforces it. Abort
  // terminates the current process and does not return.
  CritAction critical_error(uint8_t ah, uint8_t drive, uint8_t code, FarPtr device_header);

 private:
  // Services that are neither console nor file system.
  void core_service(Regs& r);

  Machine& m_;
  std::unique_ptr<FileSystem> fs_;
  uint16_t current_psp_ = 0;
};

}  // namespace machine
