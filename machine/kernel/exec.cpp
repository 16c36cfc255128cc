// Loading programs (.COM images and MZ executables), running a child until it
// ends, resuming a parent on the CPU, and the calls that end a program but
// keep it resident.
//
// The program file is read through the kernel's own file services, so names,
// drives and critical errors behave as for any other open. The child of a
// native caller runs in a loop inside its parent's 4B00h call; its PSP's
// terminate address (0Ah) is a native stub that throws ChildEnded, which
// unwinds whatever the child was doing (a DOS call, a handler) back to that
// loop, as DOS abandons a process that ends. A parent on the CPU is resumed
// the same way with ResumeOnCpu, which that loop catches and goes on with.
#include "machine/kernel/exec.h"

#include <algorithm>
#include <cstring>

#include "machine/bios/pc.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/dos_errors.h"
#include "machine/kernel/filesystem.h"
#include "machine/kernel/kernel.h"
#include "machine/kernel/process.h"

namespace machine {

namespace {

struct ChildEnded {};
struct ResumeOnCpu {
  Regs regs;
};

// Scratch layout: the file's first bytes, a name, a run of relocations.
constexpr uint16_t kScratchBytes = 512;
constexpr uint16_t kHeadOff = 0, kHeadBytes = 128;
constexpr uint16_t kNameOff = 128, kNameBytes = 128;
constexpr uint16_t kRelocOff = 256, kRelocsPerRead = 64;

constexpr uint32_t kMaxComBytes = 0xFF00;   // 64 KiB less the PSP
constexpr uint16_t kComStackParas = 0x10;   // room a .COM needs beyond its image
constexpr uint16_t kReadChunk = 0x8000;
constexpr uint64_t kSlice = 1 << 16;        // instructions between checks
constexpr uint16_t kMinResidentParas = 6;
constexpr uint16_t kResumeStackBytes = 256;

// What a DOS call saves under the caller's INT frame (AX BX CX DX SI DI BP
// DS ES), and the frame with IP CS FLAGS on top.
constexpr int kFrameRegs = 9;
constexpr uint16_t kFrameBytes = kFrameRegs * 2 + 6;

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// What the file holds and what it needs, read from its first bytes.
struct Exec::Image {
  bool exe = false;
  uint32_t file_size = 0;
  uint32_t load_offset = 0;  // where the image starts in the file
  uint32_t load_bytes = 0;
  uint16_t min_extra = 0, max_extra = 0;  // paragraphs beyond the image
  bool load_high = false;
  uint16_t relocs = 0, reloc_offset = 0;
  uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
  std::vector<uint8_t> head;
  uint16_t image_paras() const { return uint16_t((load_bytes + 15) / 16); }
};

Exec::Exec(Kernel& k) : k_(k) {
  Machine& m = k_.machine();
  child_end_ = m.add_native([this](Regs&) {
    if (end_catchers_ > 0) throw ChildEnded{};
  });
  scratch_ = k_.reserve_data(kScratchBytes);
  resume_stack_ = k_.reserve_data(kResumeStackBytes);
  resume_stack_.off = uint16_t(resume_stack_.off + kResumeStackBytes);
  m.set_vector(0x27, m.add_native([this](Regs& r) {
    stay_resident(uint16_t((uint32_t(r.dx) + 15) / 16), 0);
  }));
}

Regs Exec::dos(Regs q) {
  k_.int21(q);
  return q;
}

void Exec::load_and_execute(Regs& r) { answer(r, load(r, true)); }
void Exec::load_only(Regs& r) { answer(r, load(r, false)); }
void Exec::load_overlay(Regs& r) { answer(r, place_overlay(r)); }
void Exec::keep_process(Regs& r) { stay_resident(r.dx, r.al()); }

// The program file, open on a handle of the calling process until it goes.
class Exec::File {
 public:
  explicit File(Kernel& k) : k_(k) {}
  ~File() { close(); }
  uint16_t open(uint16_t seg, uint16_t off) {
    Regs q;
    q.ax = 0x3D00;
    q.ds = seg;
    q.dx = off;
    k_.int21(q);
    if (q.carry()) return q.ax;
    handle_ = q.ax;
    open_ = true;
    return 0;
  }
  void close() {
    if (!open_) return;
    Regs q;
    q.ax = 0x3E00;
    q.bx = handle_;
    k_.int21(q);
    open_ = false;
  }
  // Reads n bytes at pos into seg:off; *got says how many came.
  uint16_t read(uint32_t pos, uint16_t seg, uint16_t off, uint16_t n, uint16_t* got) {
    Regs q;
    q.ax = 0x4200;
    q.bx = handle_;
    q.cx = uint16_t(pos >> 16);
    q.dx = uint16_t(pos);
    k_.int21(q);
    if (q.carry()) return q.ax;
    q = Regs{};
    q.ax = 0x3F00;
    q.bx = handle_;
    q.cx = n;
    q.ds = seg;
    q.dx = off;
    k_.int21(q);
    if (q.carry()) return q.ax;
    *got = q.ax;
    return 0;
  }
  uint16_t size(uint32_t* out) {
    Regs q;
    q.ax = 0x4202;
    q.bx = handle_;
    k_.int21(q);
    if (q.carry()) return q.ax;
    *out = uint32_t(q.dx) << 16 | q.ax;
    return 0;
  }

 private:
  Kernel& k_;
  uint16_t handle_ = 0;
  bool open_ = false;
};

uint16_t Exec::read_image_info(File& f, Image* img) {
  Memory& mm = k_.mem();
  if (uint16_t e = f.size(&img->file_size)) return e;
  if (img->file_size == 0) return kErrBadFormat;
  uint16_t got = 0;
  if (uint16_t e = f.read(0, scratch_.seg, uint16_t(scratch_.off + kHeadOff), kHeadBytes, &got))
    return e;
  img->head.resize(got);
  mm.read(scratch_.seg, uint16_t(scratch_.off + kHeadOff), img->head.data(), got);
  const uint8_t* h = img->head.data();
  img->exe = got >= 2 && ((h[0] == 'M' && h[1] == 'Z') || (h[0] == 'Z' && h[1] == 'M'));
  if (!img->exe) {
    if (img->file_size > kMaxComBytes) return kErrBadFormat;
    img->load_bytes = img->file_size;
    img->min_extra = kComStackParas;
    img->max_extra = 0xFFFF;
    return 0;
  }
  if (got < 0x1C) return kErrBadFormat;
  uint16_t last_page = word(h + 2), pages = word(h + 4);
  if (pages == 0 || last_page >= 512) return kErrBadFormat;
  uint32_t image_end = uint32_t(pages) * 512 - (last_page ? 512 - last_page : 0);
  uint32_t header_bytes = uint32_t(word(h + 8)) * 16;
  if (header_bytes > img->file_size || header_bytes > image_end) return kErrBadFormat;
  img->load_offset = header_bytes;
  img->load_bytes = std::min(image_end, img->file_size) - header_bytes;
  if (img->load_bytes > 0xFFFF0) return kErrBadFormat;
  img->relocs = word(h + 6);
  img->reloc_offset = word(h + 0x18);
  if (uint32_t(img->reloc_offset) + uint32_t(img->relocs) * 4 > img->file_size)
    return kErrBadFormat;
  img->min_extra = word(h + 0x0A);
  img->max_extra = word(h + 0x0C);
  img->load_high = img->min_extra == 0 && img->max_extra == 0;
  img->ss = word(h + 0x0E);
  img->sp = word(h + 0x10);
  img->ip = word(h + 0x14);
  img->cs = word(h + 0x16);
  return 0;
}

// The block for PSP and image: as much as the program asks for, or the
// largest free block when that is enough. With an upper-memory strategy and
// the link on, upper memory is tried first.
uint16_t Exec::allocate_program(const Image& img, uint16_t* seg, uint16_t* paras) {
  Arena& a = k_.arena();
  uint32_t base = psp::kParas + uint32_t(img.image_paras());
  uint32_t need = base + img.min_extra;
  if (need > 0xFFFF) return kErrNoMemory;
  uint16_t want = img.load_high ? 0xFFFF
                                : uint16_t(std::min<uint32_t>(base + std::max(img.min_extra, img.max_extra), 0xFFFF));
  uint16_t owner = k_.current_psp();
  auto attempt = [&](uint16_t strategy) -> bool {
    a.set_strategy(strategy);
    uint16_t got = 0;
    uint16_t size = want;
    uint16_t e = a.alloc(size, owner, &got);
    if (e == kErrNoMemory && got >= need) {
      size = got;
      e = a.alloc(size, owner, &got);
    }
    if (e) return false;
    *seg = got;
    *paras = size;
    return true;
  };
  const uint16_t strategy = a.strategy();
  bool ok = false;
  if (a.has_umbs() && a.linked() && (strategy & (Arena::kUmbOnly | Arena::kUmbFirst))) {
    ok = attempt(uint16_t(Arena::kUmbOnly | (strategy & 3)));
    if (!ok && !(strategy & Arena::kUmbOnly)) ok = attempt(strategy & 3);
  } else {
    ok = attempt(strategy & 3);
  }
  a.set_strategy(strategy);
  return ok ? 0 : kErrNoMemory;
}

// Reads the image to seg:0 and relocates its segment words by `reloc`.
uint16_t Exec::load_image(File& f, const Image& img, uint16_t seg, uint16_t reloc) {
  Memory& mm = k_.mem();
  for (uint32_t done = 0; done < img.load_bytes;) {
    uint16_t n = uint16_t(std::min<uint32_t>(img.load_bytes - done, kReadChunk));
    uint16_t got = 0;
    uint16_t e = f.read(img.load_offset + done, uint16_t(seg + done / 16), uint16_t(done % 16), n, &got);
    if (e) return e;
    if (got == 0) break;  // a file shorter than its header says
    done += got;
  }
  const uint16_t at = uint16_t(scratch_.off + kRelocOff);
  for (uint16_t i = 0; i < img.relocs;) {
    uint16_t n = std::min<uint16_t>(uint16_t(img.relocs - i), kRelocsPerRead);
    uint16_t got = 0;
    if (uint16_t e = f.read(img.reloc_offset + uint32_t(i) * 4, scratch_.seg, at, uint16_t(n * 4), &got))
      return e;
    if (got != n * 4) return kErrBadFormat;
    for (uint16_t j = 0; j < n; ++j) {
      uint16_t off = mm.rw(scratch_.seg, uint16_t(at + j * 4));
      uint16_t s = uint16_t(seg + mm.rw(scratch_.seg, uint16_t(at + j * 4 + 2)));
      mm.ww(s, off, uint16_t(mm.rw(s, off) + reloc));
    }
    i = uint16_t(i + n);
  }
  return 0;
}

// The fully qualified name of the program, as the environment ends with it.
std::string Exec::canonical_name(uint16_t seg, uint16_t off) {
  Regs q;
  q.ax = 0x6000;
  q.ds = seg;
  q.si = off;
  q.es = scratch_.seg;
  q.di = uint16_t(scratch_.off + kNameOff);
  k_.int21(q);
  if (!q.carry()) return k_.mem().asciiz(q.es, q.di, kNameBytes);
  std::string name = k_.mem().asciiz(seg, off, kNameBytes);
  for (char& c : name) c = char(toupper(uint8_t(c)));
  return name;
}

bool Exec::drive_exists(uint8_t drive) {
  if (drive == 0) return true;
  Regs q;
  q.ax = 0x4408;
  q.bx = drive;
  return !dos(q).carry();
}

const NativeProgram* Exec::native_program(const Image& img) {
  for (const NativeProgram& p : natives_) {
    if (!p.head.empty() && img.head.size() >= p.head.size() &&
        std::equal(p.head.begin(), p.head.end(), img.head.begin()))
      return &p;
  }
  return nullptr;
}

// Loads the program that DS:DX names with the parameter block at ES:BX.
// With `start` it runs: a native caller waits for its end inside this call;
// a caller on the CPU gets the child's registers back, so that the call
// returns into the child. Without `start` (4B01h) the child is left loaded
// and current, and the block receives its SS:SP and CS:IP.
uint16_t Exec::load(Regs& r, bool start) {
  if (!scratch_.seg) return kErrInvalidFunction;  // the kernel had no memory for it
  Memory& mm = k_.mem();
  Arena& arena = k_.arena();
  const uint16_t parent = k_.current_psp();
  const bool native_caller = r.ss == 0;  // native callers have no stack on the CPU
  File file(k_);
  if (uint16_t e = file.open(r.ds, r.dx)) return e;
  Image img;
  if (uint16_t e = read_image_info(file, &img)) return e;
  const NativeProgram* np = start ? native_program(img) : nullptr;

  // The environment: the one the block names, else a copy of the parent's.
  uint16_t env_src = mm.rw(r.es, r.bx);
  if (env_src == 0) env_src = mm.rw(parent, psp::kEnv);
  std::string vars = env_src ? k_.environment_variables(env_src) : std::string();
  std::string name = canonical_name(r.ds, r.dx);
  uint16_t env = k_.make_environment(vars, name, 0, parent ? parent : Arena::kSystemOwner);
  if (env == 0) return kErrNoMemory;

  uint16_t psp = 0, paras = 0;
  uint16_t e = allocate_program(img, &psp, &paras);
  if (!e && np && np->block_paras) {
    uint16_t max = 0;
    e = arena.resize(psp, np->block_paras, &max);
    if (e) arena.free(psp);
    else paras = np->block_paras;
  }
  if (e) {
    arena.free(env);
    return e;
  }
  const uint16_t top = uint16_t(psp + paras);
  const uint16_t load_seg =
      !img.exe ? uint16_t(psp + psp::kParas)
               : img.load_high ? uint16_t(top - img.image_paras()) : uint16_t(psp + psp::kParas);
  if (uint16_t le = load_image(file, img, load_seg, img.exe ? load_seg : 0)) {
    arena.free(psp);
    arena.free(env);
    return le;
  }
  file.close();

  // The PSP: command tail and FCBs from the parameter block.
  FarPtr tail{mm.rw(r.es, uint16_t(r.bx + 4)), mm.rw(r.es, uint16_t(r.bx + 2))};
  uint8_t len = std::min<uint8_t>(mm.rb(tail.seg, tail.off), psp::kMaxTail);
  std::string text(len, '\0');
  mm.read(tail.seg, uint16_t(tail.off + 1), text.data(), len);
  k_.build_psp(psp, top, parent, env, text);
  for (uint16_t i = 0; i < 2; ++i) {
    FarPtr fcb{mm.rw(r.es, uint16_t(r.bx + 8 + i * 4)), mm.rw(r.es, uint16_t(r.bx + 6 + i * 4))};
    if (fcb.seg == 0xFFFF && fcb.off == 0xFFFF) continue;
    uint8_t bytes[16];
    mm.read(fcb.seg, fcb.off, bytes, sizeof bytes);
    mm.write(psp, uint16_t(i ? psp::kFcb2 : psp::kFcb1), bytes, sizeof bytes);
  }
  arena.label(psp, psp, program_block_name(name));
  arena.label(env, psp, "");
  k_.fs().inherit_handles(parent, psp);

  // Where the child's end goes: back into the waiting native call, or, as
  // DOS does it, to the caller's return address.
  const bool waits = native_caller || np;
  const FarPtr back = waits ? child_end_ : FarPtr{r.cs, r.ip};
  mm.ww(psp, psp::kInt22, back.off);
  mm.ww(psp, psp::kInt22 + 2, back.seg);
  Regs entry = np ? Regs{} : entry_regs(img, psp, paras, load_seg);

  Machine& m = k_.machine();
  if (!waits) {
    if (!start) report_entry(r, entry);
    m.set_vector(0x22, back);
    k_.set_current_psp(psp);
    k_.fs().set_dta({psp, psp::kTail});
    if (start) r = entry;
    return 0;
  }
  const FarPtr parent_dta = k_.fs().dta();
  const FarPtr int22 = m.vector(0x22);
  m.set_vector(0x22, child_end_);
  k_.set_current_psp(psp);
  k_.fs().set_dta({psp, psp::kTail});
  if (!start) {
    report_entry(r, entry);
    m.set_vector(0x22, int22);
    return 0;
  }
  if (np) run_native(*np, psp, parent);
  else run_on_cpu(entry, parent, psp);
  k_.set_current_psp(parent);
  k_.fs().set_dta(parent_dta);
  m.set_vector(0x22, int22);
  return 0;
}

// The registers a program starts with.
Regs Exec::entry_regs(const Image& img, uint16_t psp, uint16_t paras, uint16_t load_seg) {
  Memory& mm = k_.mem();
  Regs x;
  x.ds = x.es = psp;
  x.flags = 0x0202;
  // AL and AH: 0FFh when the drive of the first or second FCB does not exist.
  x.ax = uint16_t((drive_exists(mm.rb(psp, psp::kFcb1)) ? 0 : 0x00FF) |
                  (drive_exists(mm.rb(psp, psp::kFcb2)) ? 0 : 0xFF00));
  if (img.exe) {
    x.cs = uint16_t(load_seg + img.cs);
    x.ip = img.ip;
    x.ss = uint16_t(load_seg + img.ss);
    x.sp = img.sp;
  } else {
    x.cs = x.ss = psp;
    x.ip = 0x100;
    x.sp = uint32_t(paras) * 16 >= 0x10000 ? 0xFFFE : uint16_t(paras * 16 - 2);
    mm.ww(psp, x.sp, 0);  // a RET at the end goes to INT 20h at PSP:0
  }
  return x;
}

// 4B01h: the child's start in the parameter block (SS:SP at 0Eh, CS:IP at
// 12h), with the AX it would start with on top of its stack.
void Exec::report_entry(Regs& r, Regs& entry) {
  Memory& mm = k_.mem();
  entry.sp = uint16_t(entry.sp - 2);
  mm.ww(entry.ss, entry.sp, entry.ax);
  mm.ww(r.es, uint16_t(r.bx + 0x0E), entry.sp);
  mm.ww(r.es, uint16_t(r.bx + 0x10), entry.ss);
  mm.ww(r.es, uint16_t(r.bx + 0x12), entry.ip);
  mm.ww(r.es, uint16_t(r.bx + 0x14), entry.cs);
}

uint16_t Exec::place_overlay(Regs& r) {
  if (!scratch_.seg) return kErrInvalidFunction;
  Memory& mm = k_.mem();
  File file(k_);
  if (uint16_t e = file.open(r.ds, r.dx)) return e;
  Image img;
  if (uint16_t e = read_image_info(file, &img)) return e;
  uint16_t seg = mm.rw(r.es, r.bx), reloc = mm.rw(r.es, uint16_t(r.bx + 2));
  return load_image(file, img, seg, img.exe ? reloc : 0);
}

// The registers under the INT frame, lowest first, as a DOS call leaves
// them on the caller's stack.
void Exec::save_caller_frame(const Regs& r) {
  const uint16_t psp = k_.current_psp();
  if (psp == 0) return;
  Memory& mm = k_.mem();
  const uint16_t at = uint16_t(r.sp - kFrameBytes);
  const uint16_t regs[kFrameRegs] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es};
  for (int i = 0; i < kFrameRegs; ++i) mm.ww(r.ss, uint16_t(at + 2 * i), regs[i]);
  mm.ww(psp, psp::kStack, at);
  mm.ww(psp, psp::kStack + 2, r.ss);
}

void Exec::resume_parent(FarPtr target, uint16_t parent) {
  if (loops_.empty()) return;
  Memory& mm = k_.mem();
  const FarPtr frame{mm.rw(parent, psp::kStack + 2), mm.rw(parent, psp::kStack)};
  Regs x;
  if (parent == loops_.back().native_parent || frame.seg == 0) {
    x.ss = resume_stack_.seg;
    x.sp = resume_stack_.off;
    x.ds = x.es = parent;
    x.flags = 0x0202;
  } else {
    uint16_t* regs[kFrameRegs] = {&x.ax, &x.bx, &x.cx, &x.dx, &x.si, &x.di, &x.bp, &x.ds, &x.es};
    for (int i = 0; i < kFrameRegs; ++i) *regs[i] = mm.rw(frame.seg, uint16_t(frame.off + 2 * i));
    x.flags = uint16_t((mm.rw(frame.seg, uint16_t(frame.off + kFrameBytes - 2)) & ~CF) | 0x0002);
    x.ss = frame.seg;
    x.sp = uint16_t(frame.off + kFrameBytes);
  }
  x.cs = target.seg;
  x.ip = target.off;
  throw ResumeOnCpu{x};
}

// A native caller's child runs here until its end throws back; a parent on
// the CPU that one of its children resumes goes on in the same loop. The
// CPU's state of the caller (a parent on the CPU, inside its own DOS call)
// comes back afterwards.
void Exec::run_on_cpu(const Regs& entry, uint16_t parent, uint16_t child) {
  Machine& m = k_.machine();
  Cpu& cpu = m.cpu();
  const Regs outer = cpu.regs();
  struct Active {
    Exec& e;
    Active(Exec& x, uint16_t parent, uint16_t child) : e(x) {
      e.loops_.push_back({parent, child});
      ++e.end_catchers_;
    }
    ~Active() {
      e.loops_.pop_back();
      --e.end_catchers_;
    }
  } active(*this, parent, child);
  cpu.set_regs(entry);
  for (bool ended = false; !ended;) {
    try {
      for (;;) {
        Stop why = cpu.run(kSlice);
        if (why == Stop::PoweredOff || m.powered_off()) throw PowerOff{};
        if (why == Stop::Halted) cpu.idle();  // until an interrupt wakes it
      }
    } catch (const ChildEnded&) {
      ended = true;
    } catch (const ResumeOnCpu& resume) {
      cpu.set_regs(resume.regs);
    }
  }
  cpu.set_regs(outer);
}

// A native program ends like any other: its exit code through terminate.
// The native callbacks it registered go with it.
void Exec::run_native(const NativeProgram& p, uint16_t psp, uint16_t parent) {
  Memory& mm = k_.mem();
  Machine& m = k_.machine();
  struct Active {
    Exec& e;
    Machine& m;
    const size_t stubs = m.native_count();
    Active(Exec& x, Machine& mach) : e(x), m(mach) { ++e.end_catchers_; }
    ~Active() {
      --e.end_catchers_;
      m.release_natives(stubs);
    }
  } active(*this, m);
  try {
    int code = p.run(psp);
    // Whatever the program did to its PSP, it ends as the parent's child.
    mm.ww(psp, psp::kParent, parent);
    mm.ww(psp, psp::kInt22, child_end_.off);
    mm.ww(psp, psp::kInt22 + 2, child_end_.seg);
    k_.set_current_psp(psp);
    k_.terminate(uint8_t(code), EndKind::Normal);
  } catch (const ChildEnded&) {
  }
}

void Exec::stay_resident(uint16_t paras, uint8_t code) {
  uint16_t psp = k_.current_psp();
  uint16_t max = 0;
  k_.arena().resize(psp, std::max(paras, kMinResidentParas), &max);
  k_.terminate(code, EndKind::Resident);
}

}  // namespace machine
