// Wires the sound system into the runner shell: the start-up, prepare, tick,
// game-end and shut-down seams and the SOND, AGRP and AUDO chunk readers.
#pragma once

void Audio_InstallHooks();
