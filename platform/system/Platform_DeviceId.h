// The identity of this machine.
#pragma once

// The machine identifier text (/etc/machine-id, else the D-Bus machine id),
// or "NOT SUPPORTED" where the machine has none. The text is read once.
const char* Platform_GetDeviceId();
