// What the shell may learn about the host around the machine: whether the
// keyboard input has run out for good and whether the machine is powered off.
// The door (dos/int86.cpp) answers both.
#pragma once

// True when no key is queued and no more will ever come (a script's input has ended).
bool host_input_ended();
// True once the machine has been powered off (host key, SIGTERM).
bool host_powered_off();
// The shell runs natively, so no CPU instruction gives the machine a moment
// to take typed keys: a Ctrl-C typed meanwhile (or a key script's next key)
// is brought in here and raised as DOS raises it at a break check (^C and
// INT 23h, which sets break_seen). Other keys stay queued in order.
void host_check_break();
