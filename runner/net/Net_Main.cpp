#include "net/Net_Main.h"

#include "core/Not_Built.h"

void Network_Process() { Subsystem_NotBuilt("Networking"); }
