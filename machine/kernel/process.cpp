// Processes: environment blocks, PSPs, the first process and termination.
#include "machine/kernel/process.h"

#include <algorithm>
#include <cctype>

#include "machine/kernel/exec.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"

namespace machine {

std::string program_block_name(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  base = base.substr(0, base.find('.'));
  if (base.size() > 8) base.resize(8);
  for (char& c : base) c = char(toupper(uint8_t(c)));
  return base;
}

namespace {

// NAME=value strings, each NUL-ended, as many as fit in a DOS environment.
std::string pack_variables(const std::vector<std::string>& env, size_t reserve) {
  std::string out;
  for (const std::string& v : env) {
    std::string s = v.substr(0, v.find('\0'));
    if (s.empty()) continue;
    if (out.size() + s.size() + 1 + reserve > psp::kMaxEnvBytes) break;
    out += s;
    out.push_back('\0');
  }
  return out;
}

}  // namespace

uint16_t Kernel::make_environment(const std::string& vars, const std::string& program,
                                  uint16_t min_bytes, uint16_t owner) {
  size_t used = vars.size() + 1 + 2 + program.size() + 1;
  if (used > psp::kMaxEnvBytes) return 0;
  uint16_t paras = uint16_t(std::max<size_t>((min_bytes + 15u) / 16, (used + 15) / 16));
  uint16_t seg = 0;
  if (arena_.alloc(paras, owner, &seg) != 0) return 0;
  Memory& mm = mem();
  for (uint32_t i = 0; i < uint32_t(paras) * 16; ++i) mm.write8(uint32_t(seg) * 16 + i, 0);
  mm.write(seg, 0, vars.data(), vars.size());
  uint16_t at = uint16_t(vars.size());
  mm.wb(seg, at, 0);
  mm.ww(seg, uint16_t(at + 1), 1);  // one string behind the variables: the program
  mm.write_asciiz(seg, uint16_t(at + 3), program);
  return seg;
}

std::string Kernel::environment_variables(uint16_t seg) const {
  const Memory& mm = m_.mem();
  uint32_t limit = std::min<uint32_t>(uint32_t(Mcb{m_.mem(), uint16_t(seg - 1)}.size()) * 16,
                                      psp::kMaxEnvBytes);
  std::string vars;
  for (uint32_t at = 0; at < limit;) {
    uint32_t end = at;
    while (end < limit && mm.rb(seg, uint16_t(end)) != 0) ++end;
    if (end == at || end == limit) break;  // the empty string, or a cut-off one
    for (uint32_t i = at; i <= end; ++i) vars.push_back(char(mm.rb(seg, uint16_t(i))));
    at = end + 1;
  }
  return vars;
}

void Kernel::build_psp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t env,
                       const std::string& tail) {
  Memory& mm = mem();
  for (uint16_t i = 0; i < 0x100; ++i) mm.wb(psp, i, 0);
  mm.ww(psp, psp::kInt20, 0x20CD);
  mm.ww(psp, psp::kTop, top);
  for (uint8_t n : {0x22, 0x23, 0x24}) {
    FarPtr v = m_.vector(n);
    uint16_t at = uint16_t(psp::kInt22 + (n - 0x22) * 4);
    mm.ww(psp, at, v.off);
    mm.ww(psp, uint16_t(at + 2), v.seg);
  }
  mm.ww(psp, psp::kParent, parent);
  for (uint16_t i = 0; i < psp::kHandleSlots; ++i) mm.wb(psp, uint16_t(psp::kHandles + i), 0xFF);
  mm.ww(psp, psp::kEnv, env);
  mm.ww(psp, psp::kHandleCount, psp::kHandleSlots);
  mm.ww(psp, psp::kHandlePtr, psp::kHandles);
  mm.ww(psp, psp::kHandlePtr + 2, psp);
  mm.ww(psp, psp::kPrevPsp, 0xFFFF);
  mm.ww(psp, psp::kPrevPsp + 2, 0xFFFF);
  mm.wb(psp, psp::kVersion, kVersionMajor);
  mm.wb(psp, psp::kVersion + 1, kVersionMinor);
  const uint8_t dos_call[] = {0xCD, 0x21, 0xCB};
  mm.write(psp, psp::kDosCall, dos_call, sizeof dos_call);
  for (uint16_t fcb : {psp::kFcb1, psp::kFcb2})
    for (uint16_t i = 1; i <= 11; ++i) mm.wb(psp, uint16_t(fcb + i), ' ');

  std::string text = tail.substr(0, std::min(tail.find('\r'), size_t(psp::kMaxTail)));
  mm.wb(psp, psp::kTail, uint8_t(text.size()));
  mm.write(psp, psp::kTail + 1, text.data(), text.size());
  mm.wb(psp, uint16_t(psp::kTail + 1 + text.size()), '\r');

  // The two FCBs from the first two names of the tail, as DOS fills them.
  Regs r;
  r.ax = 0x2901;
  r.ds = r.es = psp;
  r.si = psp::kTail + 1;
  r.di = psp::kFcb1;
  int21(r);
  if (!r.carry()) {
    r.ax = 0x2901;
    r.di = psp::kFcb2;
    int21(r);
  }
}

uint16_t Kernel::start_first_process(const FirstProcess& p) {
  std::string vars = pack_variables(p.env, p.program.size() + 4);
  uint16_t env = make_environment(vars, p.program, p.env_bytes, Arena::kSystemOwner);
  if (env == 0) return 0;
  uint16_t paras = std::max<uint16_t>(p.block_paras, psp::kParas);
  uint16_t psp = 0;
  if (arena_.alloc(paras, Arena::kSystemOwner, &psp) != 0) {
    arena_.free(env);
    return 0;
  }
  arena_.label(psp, psp, program_block_name(p.program));
  arena_.label(env, psp, "");
  build_psp(psp, uint16_t(psp + paras), psp, env, p.tail);
  set_current_psp(psp);
  fs_->setup_std_handles(psp);
  Regs r;  // the DTA starts on the command tail
  r.ax = 0x1A00;
  r.ds = psp;
  r.dx = psp::kTail;
  int21(r);
  return psp;
}

// 26h: a copy of the caller's PSP at DX, with the vectors 22h-24h of now, a
// handle table of its own (the current process's handles inherited as a
// child's are) and, when DX starts a memory block, the end of that block as its top.
void Kernel::create_psp(Regs& r) {
  // The PSP copied is the caller's, at CS:0000 (a native caller's: the current one).
  copy_psp(r.ss ? r.cs : current_psp_, r.dx);
  Mcb block{mem(), uint16_t(r.dx - 1)};
  if (block.valid()) mem().ww(r.dx, psp::kTop, uint16_t(r.dx + block.size()));
}

// 55h: a child PSP at DX whose block ends at SI; the current process is its
// parent, and it becomes the current process.
void Kernel::create_child_psp(Regs& r) {
  copy_psp(current_psp_, r.dx);
  mem().ww(r.dx, psp::kTop, r.si);
  mem().ww(r.dx, psp::kParent, current_psp_);
  set_current_psp(r.dx);
  r.ok();
}

// All 256 bytes of `from` (command tail and its length too), then its own fields.
void Kernel::copy_psp(uint16_t from, uint16_t seg) {
  Memory& mm = mem();
  uint8_t bytes[0x100];
  mm.read(from, 0, bytes, sizeof bytes);
  mm.write(seg, 0, bytes, sizeof bytes);
  for (uint8_t n : {0x22, 0x23, 0x24}) {
    FarPtr v = m_.vector(n);
    uint16_t at = uint16_t(psp::kInt22 + (n - 0x22) * 4);
    mm.ww(seg, at, v.off);
    mm.ww(seg, uint16_t(at + 2), v.seg);
  }
  mm.ww(seg, psp::kPrevPsp, 0xFFFF);
  mm.ww(seg, psp::kPrevPsp + 2, 0xFFFF);
  fs_->inherit_handles(current_psp_, seg);
}

void Kernel::terminate(uint8_t code, EndKind kind) {
  last_exit_ = {code, kind};
  // A program that made no process current ends the one a native call waits for.
  if (current_psp_ == 0) set_current_psp(exec_->waiting_child());
  const uint16_t psp = current_psp_;
  if (psp == 0) {  // no process at all
    m_.power_off();
    return;
  }
  Memory& mm = mem();
  const FarPtr back{mm.rw(psp, psp::kInt22 + 2), mm.rw(psp, psp::kInt22)};
  const uint16_t parent = mm.rw(psp, psp::kParent);
  if (parent != psp) {  // the shell, its own parent, stays
    for (uint8_t n : {0x22, 0x23, 0x24}) {
      uint16_t at = uint16_t(psp::kInt22 + (n - 0x22) * 4);
      m_.set_vector(n, {mm.rw(psp, uint16_t(at + 2)), mm.rw(psp, at)});
    }
    if (kind != EndKind::Resident) {  // a resident program keeps its files and memory
      fs_->close_process_handles(psp);
      arena_.free_owned_by(psp);
      if (process_end_) process_end_(psp);
    }
    set_current_psp(parent);
    fs_->set_dta({parent, psp::kTail});
  }
  int stub = m_.native_at(back);
  if (stub >= 0) {
    Regs r;
    r.ax = code;
    m_.call_native(stub, r);
    return;
  }
  exec_->resume_parent(back, current_psp_);
}

}  // namespace machine
