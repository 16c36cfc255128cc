// Program loading and execution: INT 21h 4B00h (load and execute), 4B03h
// (load overlay), 31h and INT 27h (stay resident). A child runs on the CPU
// inside its parent's 4B00h call, which returns once the child has ended.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/cpu/regs.h"
#include "machine/machine.h"

namespace machine {

class Kernel;

// A program that runs as native code instead of on the CPU (the shell's own
// COMMAND.COM), known by the first bytes of its file. run gets the new
// process's PSP, current already, and returns the exit code.
struct NativeProgram {
  std::vector<uint8_t> head;
  std::function<int(uint16_t psp)> run;
};

class Exec {
 public:
  explicit Exec(Kernel& k);

  void service(Regs& r);  // 4Bh and 31h
  void add_native_program(NativeProgram p) { natives_.push_back(std::move(p)); }

 private:
  struct Image;
  class File;

  uint16_t load_and_execute(Regs& r);
  uint16_t load_overlay(Regs& r);
  void stay_resident(uint16_t paras, uint8_t code);

  uint16_t read_image_info(File& f, Image* img);
  uint16_t allocate_program(const Image& img, uint16_t* seg, uint16_t* paras);
  uint16_t load_image(File& f, const Image& img, uint16_t seg, uint16_t reloc);
  std::string canonical_name(uint16_t seg, uint16_t off);
  const NativeProgram* native_program(const Image& img);
  bool drive_exists(uint8_t drive);  // 1 = A

  void run_on_cpu(const Regs& entry);
  void run_native(const NativeProgram& p, uint16_t psp, uint16_t parent);

  Regs dos(Regs q);

  Kernel& k_;
  FarPtr child_end_;  // PSP:0Ah of every child: ends the run of that child
  FarPtr scratch_;    // kernel buffer for headers, names and relocations
  std::vector<NativeProgram> natives_;
};

}  // namespace machine
