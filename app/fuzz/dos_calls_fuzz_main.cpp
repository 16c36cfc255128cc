// DOS programs that make random DOS and BIOS calls with random registers and
// pointers, and storms of writes and reads on the machine's ports, then
// return to the shell, run through the tessera binary. Each session runs a
// few of them and then a last command; now and then the SIGTERM comes while
// they run, and the start-up log lies on drive C: (a second name for it).
#include <cstdint>
#include <string>
#include <vector>

#include "testing/binary_fuzz.h"

namespace {

using Rng = std::mt19937_64;

constexpr uint16_t kDataOff = 0x2100;  // names and buffers, behind the code
constexpr int kNameSlot = 64;
const char* const kNames[] = {
    "A.TXT", "OUT\\SECRET.TXT", "OUT\\NEW.TXT", "UP\\CANARY.TXT", "..\\CANARY.TXT",
    "CANARY.TXT", "NEWOUT.TXT", "SELF\\A.TXT", "ETC\\PASSWD", "D:\\RO.TXT", "D:\\NEW.TXT",
    "Z:\\COMMAND.COM", "SUB", "SUB\\S.TXT", "NEW", "*.*", "CON", "AUX", "PRN", "NUL", "CLOCK$",
    "C:\\P0.COM", "LOOP\\X", "C:..\\..\\X", "", "C:\\TESSERA.LOG", "TESSERA.LOG",
    "STATE\\TESSERA\\TESSERA.LOG", "SUB\\BACK\\A.TXT", "SUB\\HERE", "SUB\\SIDE\\S.TXT",
};
// The devices' ports, and a few that nothing answers.
const uint16_t kPorts[] = {0x20, 0x21, 0xA0, 0xA1, 0x40, 0x41, 0x42, 0x43, 0x60, 0x61, 0x64,
                           0x92, 0x70, 0x71, 0x3F8, 0x3FD, 0x378, 0x379, 0x3D4, 0x3DA, 0x201};
// Interrupts and how often they come, out of 100.
const std::pair<uint8_t, int> kInts[] = {
    {0x21, 70}, {0x10, 6}, {0x16, 3}, {0x1A, 3}, {0x2F, 3}, {0x15, 2}, {0x11, 1}, {0x12, 1},
    {0x13, 1},  {0x14, 1}, {0x17, 1}, {0x25, 1}, {0x26, 1}, {0x29, 1}, {0x33, 1}, {0x24, 1},
    {0x23, 1},  {0x20, 1}, {0x28, 1}, {0x67, 3},
};
// The XMS functions, and one that is none.
const uint8_t kXms[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                        0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x88, 0x89, 0x8E, 0x8F, 0x42};
const uint16_t kSegments[] = {0x0000, 0x0040, 0x0070, 0x9FFF, 0xA000, 0xB800, 0xF000, 0xFFFF};

struct Code {
  std::vector<uint8_t> bytes;
  void b(std::initializer_list<uint8_t> list) { bytes.insert(bytes.end(), list); }
  void w(uint16_t v) { b({uint8_t(v), uint8_t(v >> 8)}); }
};

uint8_t pick_int(Rng& r) {
  int roll = int(r() % 100);
  for (auto [n, weight] : kInts) {
    if (roll < weight) return n;
    roll -= weight;
  }
  return 0x21;
}

// A segment: mostly the program's own (null), else one of the odd ones.
bool own_segment(Rng& r, uint16_t* seg) {
  if (r() % 4) return true;
  *seg = r() % 2 ? kSegments[r() % std::size(kSegments)] : uint16_t(r());
  return false;
}

uint16_t pointer(Rng& r) {
  switch (r() % 4) {
    case 0: return uint16_t(kDataOff + kNameSlot * (r() % std::size(kNames)));
    case 1: return uint16_t(0xFFF0 + r() % 16);  // runs off the segment's end
    case 2: return uint16_t(r());
    default: return uint16_t(kDataOff + r() % 0x800);
  }
}

// Loads a segment register (8Eh /r: 0 ES, 3 DS) with the program's own or another.
void load_segment(Code& c, Rng& r, uint8_t modrm) {
  uint16_t seg = 0;
  if (own_segment(r, &seg)) c.b({0x8C, 0xC8});  // mov ax, cs
  else c.b({0xB8}), c.w(seg);                    // mov ax, seg
  c.b({0x8E, modrm});
}

// Random segments and registers for a call; BP too unless `keep_bp`.
void random_registers(Code& c, Rng& r, bool keep_bp) {
  load_segment(c, r, 0xD8);  // ds
  load_segment(c, r, 0xC0);  // es
  for (uint8_t op : {0xBB, 0xB9, 0xBA, 0xBE, 0xBF, 0xBD}) {  // bx cx dx si di bp
    if (op == 0xBD && keep_bp) break;
    uint16_t v = op == 0xBA || op == 0xBE || op == 0xBF ? pointer(r) : uint16_t(r());
    if (op == 0xB9 && r() % 2) v = uint16_t(r() % 512);
    c.b({op});
    c.w(v);
  }
}

// A far call of the XMS driver's entry, found as programs find it (4310h).
void xms_call(Code& c, Rng& r) {
  c.b({0xB8, 0x10, 0x43, 0xCD, 0x2F, 0x06, 0x53});  // mov ax, 4310h; int 2Fh; push es; push bx
  random_registers(c, r, true);
  c.b({0xB8});
  c.w(uint16_t(kXms[r() % std::size(kXms)] << 8 | (r() & 0xFF)));
  c.b({0x8B, 0xEC, 0xFF, 0x5E, 0x00, 0x83, 0xC4, 0x04});  // mov bp, sp; call far [bp]; add sp, 4
  c.b({0x0E, 0x1F, 0x0E, 0x07, 0xFC});                    // ds = es = cs, cld
}

void random_call(Code& c, Rng& r) {
  random_registers(c, r, false);
  uint8_t n = pick_int(r);
  uint16_t ax = uint16_t(r());
  if (n == 0x67 && r() % 4) ax = uint16_t((0x40 + r() % 0x1E) << 8 | (r() % 4 ? r() % 3 : r() & 0xFF));
  if (n == 0x21 && r() % 4) ax = uint16_t((r() % 0x6D) << 8 | (r() % 4 ? r() % 4 : r() & 0xFF));
  if (n == 0x16 || n == 0x10 || n == 0x1A) ax = uint16_t((r() % 0x20) << 8 | (r() & 0xFF));
  c.b({0xB8});
  c.w(ax);
  c.b({0xCD, n});
  c.b({0x0E, 0x1F, 0x0E, 0x07, 0xFC});  // ds = es = cs, cld
}

// OUT or IN on one port, many times in a row (with interrupts off now and
// then), or for ever: the machine ends that one with its SIGTERM.
void port_storm(Code& c, Rng& r) {
  uint16_t port = r() % 4 ? kPorts[r() % std::size(kPorts)] : uint16_t(r());
  c.b({0xBA});
  c.w(port);                                   // mov dx, port
  c.b({0xB0, uint8_t(r() % 2 ? 0xFF : r())});  // mov al, value
  if (r() % 2) c.b({0xFA});                    // cli
  bool out = r() % 4;
  if (r() % 64 == 0) {
    c.b({uint8_t(out ? 0xEE : 0xEC), 0xEB, 0xFD});  // again: out dx, al / in al, dx; jmp again
    return;
  }
  c.b({0xB9});
  c.w(uint16_t(1 + r() % 60000));                       // mov cx, count
  c.b({uint8_t(out ? 0xEE : 0xEC), 0xE2, 0xFD, 0xFB});  // out/in; loop; sti
}

std::string program(Rng& r) {
  Code c;
  for (int i = int(1 + r() % 40); i > 0; --i) {
    if (r() % 8 == 0) port_storm(c, r);
    else if (r() % 16 == 0) xms_call(c, r);
    else random_call(c, r);
  }
  c.b({0xB8, 0x00, 0x4C, 0xCD, 0x21});  // exit 0
  c.bytes.resize(kDataOff - 0x100, 0x90);
  for (const char* n : kNames) {
    std::string slot(n);
    slot.resize(kNameSlot, '\0');
    c.bytes.insert(c.bytes.end(), slot.begin(), slot.end());
  }
  for (int i = 0; i < 0x800; ++i) c.bytes.push_back(uint8_t(r()));
  return std::string(c.bytes.begin(), c.bytes.end());
}

binary_fuzz::Case generate(Rng& r) {
  binary_fuzz::Case c;
  for (int i = 0; i < 3; ++i) {
    std::string file = "P" + std::to_string(i) + ".COM";
    c.files.push_back({file, program(r)});
    c.input += file + "\n";
  }
  c.input += "echo end\n";
  if (r() % 4 == 0) c.term_after_ms = int(r() % 3000);
  c.state_on_c = r() % 4 == 0;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  binary_fuzz::Options o = binary_fuzz::parse_options(argc, argv);
  return binary_fuzz::run_all("dos_calls", o, 8000, generate);
}
