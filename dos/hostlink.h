// What the shell may learn about the host around the machine: whether the
// keyboard input has run out for good and whether the machine is powered off.
// The door (dos/int86.cpp) answers both.
#pragma once

// True when no key is queued and no more will ever come (a script's input has ended).
bool host_input_ended();
// True once the machine has been powered off (host key, SIGTERM).
bool host_powered_off();
