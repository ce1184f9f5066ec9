/*
 * Both entries only report particle systems through Subsystem_NotBuilt and do nothing else.
 */
#include "draw/Particle_Main.h"

#include "core/Not_Built.h"

void Particle_CreateTextures() { Subsystem_NotBuilt("Particle systems"); }
void ParticleSystem_UpdateAll() { Subsystem_NotBuilt("Particle systems"); }
