/*
 * Builds the kernel's low-memory data area, hands out pieces of it and answers the date and time
 * calls from the PC's clock. The constructor sets the free offset before anything is reserved, and
 * creates the Exec last. The List of Lists quotes the arena's first MCB, so a new arena layout
 * means writing the list again.
 */
#include "machine/kernel/kernel.h"

#include "machine/bios/pc.h"
#include "machine/kernel/console.h"
#include "machine/kernel/devices.h"
#include "machine/kernel/exec.h"
#include "machine/kernel/filesystem.h"

namespace machine {

namespace {
constexpr uint16_t kDataBytes = (Arena::kFirstMcb - Kernel::kDataSeg) * 16;
constexpr uint16_t kDataStart = 0x0100;  // behind the List of Lists
constexpr uint16_t kHandlerStackBytes = 512;
}  // namespace

Kernel::Kernel(Machine& m)
    : m_(m), arena_(m.mem()), fs_(std::make_unique<FileSystem>(*this)),
      console_(std::make_unique<Console>(*this)) {
  data_free_ = kDataStart;
  write_list_of_lists();
  handler_stack_ = reserve_data(kHandlerStackBytes);
  // A stack grows down, so its top is kept: the piece at 0100h-02FFh gives 0300h, and the first
  // push lands at 02FEh.
  handler_stack_.off = uint16_t(handler_stack_.off + kHandlerStackBytes);
  sda_ = dos_flags_ = reserve_data(kSdaBytes);
  setup_country_tables();
  install_defaults();
  exec_ = std::make_unique<Exec>(*this);
}

// Defined here because the unique_ptr members need their complete types to be destroyed.
Kernel::~Kernel() = default;

// 2Ah-2Dh; a date or time that is not valid answers AL=FFh and changes nothing.
void Kernel::get_date(Regs& r) {
  ClockTime now = this->now();
  r.cx = now.year;
  r.set_dh(now.month);
  r.set_dl(now.day);
  r.set_al(now.weekday);
  r.ok();
}

void Kernel::set_date(Regs& r) {
  // A refused date still ends in ok(); AL alone tells the caller.
  r.set_al(m_.pc().clock().set_date(r.cx, r.dh(), r.dl(), m_.now_us()) ? 0 : 0xFF);
  r.ok();
}

void Kernel::get_time(Regs& r) {
  // One reading for all fields, so they cannot straddle a tick.
  ClockTime now = this->now();
  r.set_ch(now.hour);
  r.set_cl(now.minute);
  r.set_dh(now.second);
  r.set_dl(now.hundredths);
  r.ok();
}

void Kernel::set_time(Regs& r) {
  r.set_al(m_.pc().clock().set_time(r.ch(), r.cl(), r.dh(), r.dl(), m_.now_us()) ? 0 : 0xFF);
  r.ok();
}

ClockTime Kernel::now() const { return m_.pc().now(); }

bool Kernel::set_upper_memory(const std::vector<UmbRegion>& regions, std::string* error) {
  if (!arena_.layout(regions, error)) return false;
  write_list_of_lists();
  return true;
}

FarPtr Kernel::reserve_data(uint16_t bytes) {
  // Rounds up to even, 0331h to 0332h. The 32-bit sum cannot wrap past the limit check, and a
  // request that does not fit leaves data_free_ alone, so a smaller one may still succeed.
  uint32_t start = (data_free_ + 1u) & ~1u;
  if (start + bytes > kDataBytes) return {0, 0};
  data_free_ = uint16_t(start + bytes);
  for (uint32_t i = 0; i < bytes; ++i) mem().wb(kDataSeg, uint16_t(start + i), 0);
  return {kDataSeg, uint16_t(start)};
}

void Kernel::write_list_of_lists() {
  Memory& mm = mem();
  const uint16_t lol = kListOfLists;
  // Clears 0026h-008Fh, the NUL header included, so this must precede the writes below.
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
  // Bit 15 marks a character device, bit 2 the NUL device.
  mm.ww(kDataSeg, kNulDevice + 4, 0x8004);
  mm.write(kDataSeg, kNulDevice + 0x0A, "NUL     ", 8);
  mm.ww(kDataSeg, lol + 0x66, arena_.has_umbs() ? Arena::kLinkMcb : 0xFFFF);
}

}  // namespace machine
