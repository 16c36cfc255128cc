// The system instructions of the 0Fh map: the descriptor table registers
// (LGDT, LIDT, SGDT, SIDT, LLDT, SLDT, LTR, STR), the machine status word
// (LMSW, SMSW, CLTS), the checks a program may make of a selector (LAR, LSL,
// VERR, VERW), and the I/O permission of IN, OUT, INS and OUTS.
#include "machine/cpu/segments_internal.h"
#include "machine/cpu/exact_486.h"

namespace machine {

namespace {

// The descriptor behind a selector as LAR, LSL, VERR and VERW see it: one
// the program may see at its privilege, or none (ZF clear).
bool visible(Core& c, uint16_t selector, RawDescriptor& raw) {
  if (is_null(selector) || !c.read_descriptor(selector, raw)) return false;
  const bool conforming_code = (raw.b[5] & (kCodeOrData | kCode | kConforming)) == (kCodeOrData | kCode | kConforming);
  return conforming_code || (raw.dpl() >= c.cpl() && raw.dpl() >= (selector & 3));
}

void set_zf(Core& c, bool on) { c.f.set(uint16_t((c.f.get() & ~ZF) | (on ? ZF : 0))); }

constexpr bool lar_type(uint8_t type) { return type >= 0x10 || is_tss(type) || type == 2 || type == 4 || type == 5 || type == 0x0C; }
constexpr bool lsl_type(uint8_t type) { return type >= 0x10 || is_tss(type) || type == 2; }

}  // namespace

void Core::read_control(int n, uint32_t& to) const {
  switch (n) {
    case 0: to = sys.cr0; return;
    case 2: to = sys.cr2; return;
    case 3: to = sys.cr3; return;
    case 4:  // the Pentium's CR4, of which TSD is built
      if (!traits(model).ops586) break;
      to = sys.cr4;
      return;
  }
  throw Fault{kInvalidOpcode};
}

void Core::write_control(int n, uint32_t v) {
  switch (n) {
    case 0:
      if ((v & kPG) && !(v & kPE)) throw Fault{kGeneralProtection, 0};
      return set_cr0(v);
    case 2: sys.cr2 = v; return;
    case 3:
      sys.cr3 = v;
      tlb.flush();
      return;
    case 4:
      if (!traits(model).ops586) break;
      if (v & ~kCr4Tsd) throw Fault{kGeneralProtection, 0};  // VME, PVI, DE, PSE, MCE are not built
      sys.cr4 = v;
      return;
  }
  throw Fault{kInvalidOpcode};
}

void Core::set_cr0(uint32_t v) {
  if ((sys.cr0 ^ v) & (kPE | kPG | kWP)) tlb.flush();
  sys.cr0 = v;
  if (!protected_mode()) sys.cpl = 0;
  code_sync();
}

// LLDT and LTR: a selector of the GDT (the LDT's may be null).
void Core::load_system_segment(bool task, uint16_t selector) {
  if (is_null(selector)) {
    if (task) throw Fault{kGeneralProtection, 0};
    sys.ldtr = selector;
    sys.ldt.rights = 0;
    return;
  }
  RawDescriptor raw;
  if ((selector & 4) || !read_descriptor(selector, raw)) throw Fault::selector(kGeneralProtection, selector);
  const uint8_t type = raw.type();
  if (task ? type != 1 && type != 9 : type != 2) throw Fault::selector(kGeneralProtection, selector);
  if (!raw.present()) throw Fault::selector(kNotPresent, selector);
  Descriptor d = decode_descriptor(raw);
  if (task) {  // the task is now busy
    raw.b[5] |= 2;
    linear_write8(raw.at + 5, raw.b[5]);
    d.rights = raw.b[5];
    sys.tr = selector, sys.tss = d;
  } else {
    sys.ldtr = selector, sys.ldt = d;
  }
}

void Core::system_op(uint8_t op) {
  switch (op) {
    case 0x00: {  // SLDT, STR, LLDT, LTR, VERR, VERW
      decode(fetch8());
      selectors_only(*this);
      RawDescriptor raw;
      switch (reg()) {
        case 0: return set_rm16(sys.ldtr);
        case 1: return set_rm16(sys.tr);
        case 2: case 3: {
          privileged();
          const uint16_t selector = rm16();
          return load_system_segment(reg() == 3, selector);
        }
        case 4: case 5: {
          const uint16_t selector = rm16();
          bool ok = visible(*this, selector, raw) && (raw.b[5] & kCodeOrData);
          if (reg() == 4) ok &= !(raw.b[5] & kCode) || (raw.b[5] & kReadable);
          else ok &= (raw.b[5] & (kCode | kWritable)) == kWritable;
          return set_zf(*this, ok);
        }
      }
      throw Fault{kInvalidOpcode};
    }
    case 0x01: {  // SGDT, SIDT, LGDT, LIDT, SMSW, LMSW
      decode(fetch8());
      const int op7 = reg();
      if (op7 < 4) {
        if (is_reg()) throw Fault{kInvalidOpcode};
        TableRegister& table = op7 & 1 ? sys.idtr : sys.gdtr;
        if (op7 >= 2) {  // a 16-bit operand loads a 24-bit base
          privileged();
          const uint16_t limit = read16(ea_seg, ea_off);
          const uint32_t base = read16(ea_seg, uint16_t(ea_off + 2)) | uint32_t(read8(ea_seg, uint16_t(ea_off + 4))) << 16;
          table = {base, limit};
          return;
        }
        write16(ea_seg, ea_off, table.limit);
        write16(ea_seg, uint16_t(ea_off + 2), uint16_t(table.base));
        write16(ea_seg, uint16_t(ea_off + 4), uint16_t(((table.base >> 16) & 0xFF) | 0xFF00));  // the 286 stores FFh
        return;
      }
      if (op7 == 7 && traits(model).ops486) return invalidate_page(*this);  // INVLPG (exact_486.cpp)
      if (op7 == 4) return set_rm16(uint16_t(sys.cr0 | (traits(model).ops386 ? 0 : 0xFFF0)));  // the 286's reserved bits read as 1
      if (op7 == 6) {  // LMSW sets PE but never clears it
        privileged();
        const uint16_t v = rm16();
        return set_cr0((sys.cr0 & ~0xFu) | (v & 0xF) | (sys.cr0 & kPE));
      }
      throw Fault{kInvalidOpcode};
    }
    case 0x02: case 0x03: {  // LAR, LSL
      decode(fetch8());
      selectors_only(*this);
      RawDescriptor raw;
      const uint16_t selector = rm16();
      const bool ok = visible(*this, selector, raw) && (op == 0x02 ? lar_type(raw.type()) : lsl_type(raw.type()));
      if (ok) {  // LAR: the rights bytes (the 386's flags nibble too); LSL: the limit in bytes
        const uint32_t v = op == 0x02 ? uint32_t(raw.b[5] << 8 | (raw.b[6] & 0xF0) << 16) : decode_descriptor(raw).limit;
        if (opsize32) r[reg()].e = v;
        else r[reg()].x = uint16_t(v);
      }
      return set_zf(*this, ok);
    }
    case 0x06:  // CLTS
      privileged();
      sys.cr0 &= ~uint32_t(kTS);
      return;
    case 0x20: case 0x22:  // MOV r32, CRn; MOV CRn, r32 (the 386 and later)
      if (!traits(model).ops386) break;  // the 386's control registers
      decode(fetch8());
      privileged();
      return op == 0x20 ? read_control(reg(), r[modrm & 7].e) : write_control(reg(), r[modrm & 7].e);
  }
  throw Fault{kInvalidOpcode};
}

// Above IOPL, and in virtual-8086 mode whatever IOPL, a port is open when
// the 386 TSS's permission bitmap has its bits clear; a 286 TSS has no bitmap.
void Core::io_check(uint16_t port, unsigned n) {
  if (cpl() <= iopl() && !v86()) return;
  const uint8_t type = sys.tss.rights & 0x1F;
  if ((type != 9 && type != 0x0B) || sys.tss.limit < 0x67) throw Fault{kGeneralProtection, 0};
  const uint32_t at = linear_read16(sys.tss.base + 0x66) + port / 8u;
  if (at + 1 > sys.tss.limit) throw Fault{kGeneralProtection, 0};
  const unsigned bits = linear_read16(sys.tss.base + at) >> (port & 7);
  if (bits & ((1u << n) - 1)) throw Fault{kGeneralProtection, 0};
}

}  // namespace machine
