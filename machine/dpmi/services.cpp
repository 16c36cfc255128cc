// INT 31h: the functions a client calls, by group. CF clear on success; CF
// set with a DPMI 1.0 error code in AX on failure.
#include "machine/cpu/cpu.h"
#include "machine/dpmi/dpmi_host.h"

namespace machine {

namespace {

constexpr uint16_t kUnsupported = 0x8001, kNoDescriptor = 0x8011, kInvalidValue = 0x8021,
                   kInvalidSelector = 0x8022;
constexpr uint32_t dword(uint16_t high, uint16_t low) { return uint32_t(high) << 16 | low; }

}  // namespace

void DpmiHost::service(Regs& r) {
  // Cleared up front, so success needs no further step. Each group returns false for a function it
  // doesn't own and true for one it handled, even if that failed, which ends the search.
  r.set_flag(CF, false);
  if (descriptors(r) || dos_memory(r) || vectors(r) || translation(r) || callbacks(r) || extended_memory(r) ||
      mapping(r))
    return;
  switch (r.ax) {
    case 0x0400:
      r.ax = 0x005A;
      r.bx = traits(m_.cpu().model()).ops386 ? 0x0003 : 0x0002;  // 32-bit host; reflection to real mode
      r.set_cl(cpu_type());
      r.dx = 0x0870;
      return;
    case 0x0900:
    case 0x0901:
    case 0x0902: {  // the virtual IF is the client's IF (it runs at CPL 0)
      // Read before the change, because AL reports the previous state: with IF set, 0900h clears
      // it and returns 1.
      const bool was = r.flag(IF);
      if (r.ax != 0x0902) r.set_flag(IF, r.ax == 0x0901);
      r.set_al(was);
      return;
    }
    case 0x0E00: {
      const uint32_t cr0 = m_.cpu().regs32().cr0;
      const bool fpu = m_.config().fpu;
      // MP and EM move from CR0 bits 1 and 2 to AX bits 0 and 1. With MP set, EM clear, an FPU and
      // a CPU type of 3, AX is 0x35.
      r.ax = uint16_t((cr0 & 2 ? 1 : 0) | (cr0 & 4 ? 2 : 0) | (fpu ? 4 | (cpu_type() << 4) : 0));
      return;
    }
    case 0x0E01:  // MP and EM as the client asks; its end puts them back
      if (r.bx & ~3u) return r.fail(kInvalidValue);
      m_.cpu().set_coprocessor_control(r.bx & 1, r.bx & 2);
      return;
    default: r.fail(kUnsupported);
  }
}

// 0000h-000Dh: the client's LDT.
bool DpmiHost::descriptors(Regs& r) {
  if (r.ax > 0x000D) return false;
  Ldt& ldt = client().ldt;
  // Looked up for every function, though BX is not a selector in all of them; -1 counts only where
  // slot is tested, in 0001h and from 0006h on.
  const int slot = ldt.slot(r.bx);
  auto valid_rights = [&](uint8_t access, uint8_t extra) {
    // Bit 4 rules out system descriptors and bits 5-6 must hold privilege level 0: 0x92 passes,
    // 0xF2 does not. The extra bits have to be zero without wide addresses.
    if (!(access & 0x10) || (access >> 5 & 3) != 0) return false;  // code or data at the client's CPL
    return wide_addresses() || extra == 0;
  };
  switch (r.ax) {
    case 0x0000: {
      const int first = ldt.take(r.cx);
      if (first < 0) r.fail(kNoDescriptor);
      else r.ax = Ldt::selector(first);
      return true;
    }
    case 0x0001:
      if (slot < 0 || ldt.fixed[size_t(slot)]) return r.fail(kInvalidSelector), true;
      ldt.free(slot);
      // The freed descriptor is all zeros, so loading its selector again would fault; a null
      // selector loads without one.
      if (r.ds == r.bx) r.ds = 0;
      if (r.es == r.bx) r.es = 0;
      return true;
    case 0x0002: {
      // A segment asked for again gets the selector it got before. The new entry starts as 0 and
      // must be erased if no slot is free, or the next call would return 0 as a success.
      auto [it, fresh] = client().segments.try_emplace(r.bx, 0);
      if (fresh) {
        const int s = ldt.take(1);
        if (s < 0) {
          client().segments.erase(it);
          return r.fail(kNoDescriptor), true;
        }
        ldt.set(s, uint32_t(r.bx) << 4, 0xFFFF, Ldt::kData);
        ldt.fixed[size_t(s)] = true;
        it->second = Ldt::selector(s);
      }
      r.ax = it->second;
      return true;
    }
    // The step between neighbouring selectors: slot 16 is 0x84, slot 17 is 0x8C.
    case 0x0003: r.ax = 8; return true;
    case 0x0004:
    case 0x0005: return true;  // nothing pages here
    case 0x000D:
      // BX 0x000C asks for slot 1. Slot 0, slots from 16 on and taken ones are refused.
      if (!(r.bx & 4) || !ldt.take_specific(r.bx >> 3)) r.fail(kNoDescriptor);
      return true;
  }
  if (slot < 0) return r.fail(kInvalidSelector), true;
  RawEntry e = ldt.get(slot);
  // Fixed descriptors can still be read and aliased, but not changed.
  const bool own = !ldt.fixed[size_t(slot)];
  switch (r.ax) {
    case 0x0006:
      r.cx = uint16_t(e.base() >> 16), r.dx = uint16_t(e.base());
      return true;
    case 0x0007:
      if (!own) return r.fail(kInvalidSelector), true;
      if (!wide_addresses() && r.cx > 0xFF) return r.fail(0x8025), true;
      ldt.set_base(slot, dword(r.cx, r.dx));
      return true;
    case 0x0008: {
      const uint32_t limit = dword(r.cx, r.dx);
      if (!own) return r.fail(kInvalidSelector), true;
      // A limit past 1 MiB is stored in pages, so its low 12 bits must be ones: 0x1FFFFF is
      // accepted, 0x100000 is not.
      if ((!wide_addresses() && r.cx) || (limit > 0xFFFFF && (limit & 0xFFF) != 0xFFF)) return r.fail(kInvalidValue), true;
      ldt.set_limit(slot, limit);
      return true;
    }
    case 0x0009:
      if (!own) return r.fail(kInvalidSelector), true;
      if (!valid_rights(r.cl(), r.ch() & 0xF0)) return r.fail(kInvalidValue), true;
      e.b[5] = r.cl();
      // The low nibble holds limit bits 16-19 and is kept; of CH only bits 4, 6 and 7 are taken.
      e.b[6] = uint8_t((e.b[6] & 0x0F) | (r.ch() & 0xD0));
      ldt.set(slot, e);
      return true;
    case 0x000A: {
      const int s = ldt.take(1);
      if (s < 0) return r.fail(kNoDescriptor), true;
      // Present bit and privilege level stay, so code 0x9A becomes data 0x92. Base and limit are
      // copied as they are now; later changes to the source do not reach the alias.
      e.b[5] = uint8_t((e.b[5] & 0xE0) | 0x12);  // data, writable
      ldt.set(s, e);
      r.ax = Ldt::selector(s);
      return true;
    }
    case 0x000B:
    case 0x000C: {
      uint32_t at;
      if (!linear(r.es, get32(r, &Regs::di, &Regs32::edi), 8, &at)) return r.fail(0x8025), true;
      Memory& mm = m_.mem();
      if (r.ax == 0x000B) {
        for (uint32_t i = 0; i < 8; ++i) mm.write8(at + i, e.b[i]);
        return true;
      }
      RawEntry n;
      for (uint32_t i = 0; i < 8; ++i) n.b[i] = mm.read8(at + i);
      if (!own) return r.fail(kInvalidSelector), true;
      // The same rights rules as for 0009h. Without wide addresses, the base's top byte and the
      // limit's top nibble must be zero too.
      if (!valid_rights(n.b[5], n.b[6] & 0xF0) || (!wide_addresses() && (n.b[7] || (n.b[6] & 0x0F))))
        return r.fail(kInvalidValue), true;
      ldt.set(slot, n);
      return true;
    }
  }
  return r.fail(kUnsupported), true;
}

// 0200h-0205h: real-mode vectors, exception handlers, protected-mode vectors.
bool DpmiHost::vectors(Regs& r) {
  if (r.ax < 0x0200 || r.ax > 0x0205) return false;
  Memory& mm = m_.mem();
  const uint8_t n = r.bl();
  const uint32_t gate = area_base() + kIdt + n * 8u;
  const uint16_t host = host_code(client());
  const uint32_t offset = get32(r, &Regs::dx, &Regs32::edx);
  const bool fits = client().wide || offset <= 0xFFFF;
  switch (r.ax) {
    case 0x0200: {
      const FarPtr v = m_.vector(n);
      r.cx = v.seg, r.dx = v.off;
      return true;
    }
    case 0x0201: m_.set_vector(n, {r.cx, r.dx}); return true;
    case 0x0202:
    case 0x0203:
      if (n >= 32) return r.fail(kInvalidValue), true;
      if (r.ax == 0x0202) {
        r.cx = client().exceptions[n].sel;
        put32(r, &Regs::dx, &Regs32::edx, client().exceptions[n].off);
      } else {
        // The selector must be the host's code or a slot the client holds. Accepting the host's
        // lets a client put back a handler that points there.
        if ((r.cx != host && client().ldt.slot(r.cx) < 0) || !fits) return r.fail(kInvalidSelector), true;
        client().exceptions[n] = {r.cx, offset};
      }
      return true;
    case 0x0204: {
      const Target t = gate_target(client(), n);
      r.cx = t.sel;
      put32(r, &Regs::dx, &Regs32::edx, t.off);
      return true;
    }
    case 0x0205:
      if ((r.cx != host && client().ldt.slot(r.cx) < 0) || !fits) return r.fail(kInvalidSelector), true;
      // Offset low, selector and offset high go to words 0, 2 and 6; the word at 4, with the
      // gate's type, stays as it is. route() is then told whether the vector leaves the host.
      mm.write16(gate, uint16_t(offset)), mm.write16(gate + 2, r.cx), mm.write16(gate + 6, uint16_t(offset >> 16));
      route(n, r.cx != host);
      return true;
  }
  return false;
}

}  // namespace machine
