// Program loading and execution: INT 21h 4B00h (load and execute), 4B01h
// (load without starting), 4B03h (load overlay), 31h and INT 27h (stay
// resident), and the way a process's end resumes its parent.
//
// A child of a program on the CPU runs on the CPU where its parent ran: the
// 4B00h call returns into the child, and the child's end resumes the parent
// at its terminate address (PSP:0Ah) with the stack its last DOS call left
// at PSP:2Eh, as DOS does. A native caller (the shell) cannot be resumed
// that way: its child runs inside the 4B00h call, which returns once the
// child has ended.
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
// process's PSP, current already, and returns the exit code. With
// block_paras set, the process's block is cut to that size before it runs,
// and a start where it cannot have that much fails for lack of memory.
struct NativeProgram {
  std::vector<uint8_t> head;
  std::function<int(uint16_t psp)> run;
  uint16_t block_paras = 0;
};

class Exec {
 public:
  explicit Exec(Kernel& k);

  // INT 21h 4B00h, 4B01h, 4B03h and 31h.
  void load_and_execute(Regs& r);
  void load_only(Regs& r);
  void load_overlay(Regs& r);
  void keep_process(Regs& r);
  void add_native_program(NativeProgram p) { natives_.push_back(std::move(p)); }

  // Goes on with `parent` at `target`, code on the CPU, after one of its
  // children ended: with the registers and stack saved at its PSP:2Eh, or a
  // stack of the kernel's when the parent is native. Unwinds to the run
  // loop of the CPU; returns only when no program runs on the CPU.
  void resume_parent(FarPtr target, uint16_t parent);

  // The child that the innermost waiting native call started, or 0.
  uint16_t waiting_child() const { return loops_.empty() ? 0 : loops_.back().child; }

  // Called at each DOS call of a program on the CPU: its registers go onto
  // its stack and PSP:2Eh of the current process points at them.
  void save_caller_frame(const Regs& r);

 private:
  struct Image;
  class File;
  struct Loop {
    uint16_t native_parent;  // the process whose 4B00h call waits
    uint16_t child;          // for the end of this one
  };

  uint16_t load(Regs& r, bool start);
  uint16_t place_overlay(Regs& r);
  void stay_resident(uint16_t paras, uint8_t code);

  uint16_t read_image_info(File& f, Image* img);
  uint16_t allocate_program(const Image& img, uint16_t* seg, uint16_t* paras);
  uint16_t load_image(File& f, const Image& img, uint16_t seg, uint16_t reloc);
  std::string canonical_name(uint16_t seg, uint16_t off);
  const NativeProgram* native_program(const Image& img);
  bool drive_exists(uint8_t drive);  // 1 = A
  Regs entry_regs(const Image& img, uint16_t psp, uint16_t paras, uint16_t load_seg);
  void report_entry(Regs& r, Regs& entry);

  void run_on_cpu(const Regs& entry, uint16_t parent, uint16_t child);
  void run_native(const NativeProgram& p, uint16_t psp, uint16_t parent);

  Regs dos(Regs q);

  Kernel& k_;
  FarPtr child_end_;    // PSP:0Ah of a native caller's child: ends its run
  FarPtr scratch_;      // kernel buffer for headers, names and relocations
  FarPtr resume_stack_; // top of the stack a native parent resumes on
  std::vector<NativeProgram> natives_;
  std::vector<Loop> loops_;              // run loops of native callers' children, innermost last
  int end_catchers_ = 0;                 // run loops and native runs that catch a child's end
};

}  // namespace machine
