#include "machine/kernel/kernel.h"

#include "machine/bios/pc.h"
#include "machine/kernel/devices.h"
#include "machine/kernel/exec.h"
#include "machine/kernel/filesystem.h"

namespace machine {

namespace {
constexpr uint16_t kDataBytes = (Arena::kFirstMcb - Kernel::kDataSeg) * 16;
constexpr uint16_t kDataStart = 0x0100;  // behind the List of Lists
constexpr uint16_t kHandlerStackBytes = 512;
}  // namespace

Kernel::Kernel(Machine& m) : m_(m), arena_(m.mem()), fs_(std::make_unique<FileSystem>(*this)) {
  clock_.start_from_host(m_.now_us());
  data_free_ = kDataStart;
  write_list_of_lists();
  handler_stack_ = reserve_data(kHandlerStackBytes);
  handler_stack_.off = uint16_t(handler_stack_.off + kHandlerStackBytes);
  setup_country_tables();
  install_defaults();
  exec_ = std::make_unique<Exec>(*this);
}

Kernel::~Kernel() = default;

void Kernel::int21(Regs& r) {
  struct Caller {
    const Regs*& now;
    const Regs* const outer;
    Caller(const Regs*& p, const Regs* r) : now(p), outer(p) { now = r; }
    ~Caller() { now = outer; }
  } caller(caller_, &r);
  if (break_flag_ && checks_break(r.ah())) m_.pc().check_break();
  switch (r.ah()) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
      m_.pc().dos_console(r);
      return;
    case 0x0E: case 0x19: case 0x1A: case 0x29: case 0x2F: case 0x36:
    case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E:
    case 0x3F: case 0x40: case 0x41: case 0x42: case 0x43: case 0x44:
    case 0x45: case 0x46: case 0x47: case 0x4E: case 0x4F: case 0x56:
    case 0x57: case 0x5A: case 0x5B: case 0x60: case 0x69: case 0x6C:
      fs_->service(r);
      return;
    default:
      core_service(r);
  }
}

// BREAK ON: every call looks for a Ctrl-C first, except the console
// functions (they have their own rules), the break flag itself, the calls
// a Ctrl-C handler makes to find its process, and the ends of a program.
bool Kernel::checks_break(uint8_t function) const {
  if (function >= 0x01 && function <= 0x0C) return false;
  switch (function) {
    case 0x00: case 0x31: case 0x33: case 0x4C: case 0x50: case 0x51: case 0x62:
      return false;
    default:
      return true;
  }
}

void Kernel::core_service(Regs& r) {
  switch (r.ah()) {
    case 0x48: case 0x49: case 0x4A: case 0x52: case 0x58:
      memory_service(r);
      return;
    case 0x2A: case 0x2B: case 0x2C: case 0x2D:
      clock_service(r);
      return;
    case 0x38: case 0x65: case 0x66:
      country_service(r);
      return;
    case 0x31: case 0x4B:
      exec_->service(r);
      return;
    case 0x4D:  // the last child's end, reported once
      r.ax = uint16_t(uint8_t(last_exit_.kind) << 8 | last_exit_.code);
      last_exit_ = {};
      r.ok();
      return;
    case 0x00:
      terminate(0, EndKind::Normal);
      return;
    case 0x4C:
      terminate(r.al(), EndKind::Normal);
      return;
    default:
      settings_service(r);
  }
}

// Small services: vectors, PSP, version, flags.
void Kernel::settings_service(Regs& r) {
  switch (r.ah()) {
    case 0x0D:  // disk reset: nothing is cached
      r.ok();
      return;
    case 0x25:
      m_.set_vector(r.al(), {r.ds, r.dx});
      r.ok();
      return;
    case 0x35: {
      FarPtr v = m_.vector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      r.ok();
      return;
    }
    case 0x2E:
      verify_ = r.al() != 0;
      r.ok();
      return;
    case 0x54:
      r.set_al(verify_);
      r.ok();
      return;
    case 0x30:
      r.set_bh(r.al() == 1 ? 0 : kOemQuillix);
      r.set_al(kVersionMajor);
      r.set_ah(kVersionMinor);
      r.set_bl(kQuillixMajor);
      r.set_ch(kQuillixMinor);
      r.set_cl(kQuillixPatch);
      r.ok();
      return;
    case 0x33:
      switch (r.al()) {
        case 0x00: r.set_dl(break_flag_); break;
        case 0x01: break_flag_ = r.dl() != 0; break;
        case 0x02: {
          bool old = break_flag_;
          break_flag_ = r.dl() != 0;
          r.set_dl(old);
          break;
        }
        case 0x05: r.set_dl(boot_drive_); break;
        case 0x06:  // true version, revision 0, not in ROM or HMA
          r.bx = uint16_t(kVersionMinor << 8 | kVersionMajor);
          r.dx = 0;
          break;
        default: r.set_al(0xFF); break;
      }
      r.ok();
      return;
    case 0x50:
      current_psp_ = r.bx;
      r.ok();
      return;
    case 0x51: case 0x62:
      r.bx = current_psp_;
      r.ok();
      return;
    default:
      r.fail(kErrInvalidFunction);
  }
}

void Kernel::clock_service(Regs& r) {
  uint64_t t = m_.now_us();
  DosTime now = clock_.read(t);
  switch (r.ah()) {
    case 0x2A:
      r.cx = now.year;
      r.set_dh(now.month);
      r.set_dl(now.day);
      r.set_al(now.weekday);
      break;
    case 0x2B:
      r.set_al(clock_.set_date(r.cx, r.dh(), r.dl(), t) ? 0 : 0xFF);
      break;
    case 0x2C:
      r.set_ch(now.hour);
      r.set_cl(now.minute);
      r.set_dh(now.second);
      r.set_dl(now.hundredths);
      break;
    case 0x2D:
      r.set_al(clock_.set_time(r.ch(), r.cl(), r.dh(), r.dl(), t) ? 0 : 0xFF);
      break;
  }
  r.ok();
}

DosTime Kernel::now() const { return clock_.read(m_.now_us()); }

bool Kernel::set_start_time(const DosTime& t) { return clock_.start_at(t, m_.now_us()); }

bool Kernel::set_upper_memory(const std::vector<UmbRegion>& regions, std::string* error) {
  if (!arena_.layout(regions, error)) return false;
  write_list_of_lists();
  return true;
}

FarPtr Kernel::reserve_data(uint16_t bytes) {
  uint32_t start = (data_free_ + 1u) & ~1u;
  if (start + bytes > kDataBytes) return {0, 0};
  data_free_ = uint16_t(start + bytes);
  for (uint32_t i = 0; i < bytes; ++i) mem().wb(kDataSeg, uint16_t(start + i), 0);
  return {kDataSeg, uint16_t(start)};
}

void Kernel::write_list_of_lists() {
  Memory& mm = mem();
  const uint16_t lol = kListOfLists;
  for (uint16_t i = 0; i < 0x6A; ++i) mm.wb(kDataSeg, uint16_t(lol + i), 0);
  mm.ww(kDataSeg, lol - 2, arena_.first_mcb());
  for (uint16_t ptr : {0x00, 0x04, 0x12, 0x16, 0x1A}) {  // tables kept elsewhere
    mm.ww(kDataSeg, uint16_t(lol + ptr), 0xFFFF);
    mm.ww(kDataSeg, uint16_t(lol + ptr + 2), 0xFFFF);
  }
  mm.ww(kDataSeg, lol + 0x10, 512);  // largest sector
  mm.wb(kDataSeg, lol + 0x21, 26);   // LASTDRIVE
  // The NUL device heads the device chain; the file system's headers follow
  // from CON on. The clock and console devices have pointers of their own.
  auto far_pointer = [&](uint16_t off, FarPtr p) {
    mm.ww(kDataSeg, off, p.off);
    mm.ww(kDataSeg, uint16_t(off + 2), p.seg);
  };
  far_pointer(lol + 0x08, device_header(Device::Clock));
  far_pointer(lol + 0x0C, device_header(Device::Con));
  far_pointer(kNulDevice, device_header(Device::Con));
  mm.ww(kDataSeg, kNulDevice + 4, 0x8004);
  mm.write(kDataSeg, kNulDevice + 0x0A, "NUL     ", 8);
  mm.ww(kDataSeg, lol + 0x66, arena_.has_umbs() ? Arena::kLinkMcb : 0xFFFF);
}

}  // namespace machine
