#include "machine/bios/pc.h"

#include <cstdio>

#include "machine/machine.h"

namespace machine {

Pc::Pc(Machine& m) : m_(m) {}
Pc::~Pc() = default;

void Pc::dos_console(Regs& r) { r.fail(1); }
int Pc::con_read(uint8_t*, int) { return 0; }
void Pc::con_write(const uint8_t* buf, int n) { fwrite(buf, 1, size_t(n), stdout); }
bool Pc::con_input_ready() { return false; }
bool Pc::con_input_eof() { return true; }
uint8_t Pc::port_in(uint16_t) { return 0xFF; }
void Pc::port_out(uint16_t, uint8_t) {}
int Pc::take_interrupt() { return -1; }

}  // namespace machine
