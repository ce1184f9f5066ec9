// Particle systems: their textures made at start-up and their update once a step.
// Not built yet: each entry says so once.
#pragma once

void Particle_CreateTextures();
void ParticleSystem_UpdateAll();
