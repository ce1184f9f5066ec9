// Drawing particle systems: shape particles as textured quads in the vertex
// batch, sprite particles through their sprite; and the depth queries with
// which rooms without layers merge systems among instances and tiles.
#pragma once

#include <cstdint>

struct GPUTexture;

void ParticleSystem_Draw(int32_t ps);
// From index `from`, moving by `step`, until the index equals `to`.
void ParticleSystem_DrawRange(int32_t ps, int32_t from, int32_t to, int32_t step);
// A layer's particle-system element: the system when it draws automatically.
void ParticleSystem_DrawElement(int32_t ps);
// Depths of the systems that draw automatically; kNoParticleDepth when none.
constexpr float kNoParticleDepth = -1.0e9f;
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
// Every such system within 0.01 of the depth, in handle order.
void ParticleSystem_DrawAtDepth(float depth);
// The texture of a shape (0..13), made on first use; null outside the range.
GPUTexture* Particle_ShapeTexture(int32_t shape);
// The fourteen shape textures, once the graphics device exists.
void Particle_CreateTextures();
void Particle_FreeTextures();
// Frees every system, type and the shape textures.
void Particle_Shutdown();
