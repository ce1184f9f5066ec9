/*
 * Turns live particles into quads on the screen. ParticleSystem_Draw picks the order, and
 * ParticleSystem_DrawRange works out each particle's frame, angle, size and blend mode, then hands
 * it to its sprite, or to PartDrawShape when its type has no sprite. Shape textures sit in
 * g_ShapeTextures from first use until Particle_FreeTextures. The depth functions let a caller ask
 * for the next depth down and then draw what lies there, counting only systems that draw
 * automatically.
 */
#include "draw/Particle_Draw.h"

#include <cmath>

#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "world/Particle_Main.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Image_Embedded.h"
#include "gfx/VertexBatch.h"

namespace {

GPUTexture* g_ShapeTextures[kParticleShapeCount] = {};

// Must stay 24 bytes, the vertex size PartDrawShape asks VertexBuffer_Allocate for.
struct PartVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A triangle wave for phases 0 to 15: phase 0 gives -1, 4 gives 0, 8 gives 1 and 12 gives 0 again.
float PartDrawWave(int32_t phase) {
    float w = static_cast<float>(phase) * 0.25f;
    if (w > 2.0f) w = 4.0f - w;
    return w - 1.0f;
}

uint32_t PartVertexColour(int32_t colour, float alpha) {
    double a = static_cast<double>(alpha) * 255.0;
    int32_t byte = a >= 255.0 ? 255 : a <= 0.0 || !(a == a) ? 0 : static_cast<int32_t>(a);
    const uint32_t c = static_cast<uint32_t>(colour);
    return static_cast<uint32_t>(byte) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

bool PartDrawShape(GPUTexture* texture, const SParticle& p, const CParticleSystem& s, const CParticleType& t,
                   float angle, float size) {
    auto* v = static_cast<PartVertex*>(VertexBuffer_Allocate(4, texture, 24, 6));
    if (v == nullptr) return false;
    // The centre is cut to whole pixels but the corner offsets are not; at scale and size 1 the
    // quad is 64 across.
    const float cx = std::trunc(p.x + s.x), cy = std::trunc(p.y + s.y);
    const float hx = 32.0f * t.xscale * size, hy = 32.0f * t.yscale * size;
    const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float pos[4][2];
    if (std::fabs(angle) < 0.01f) {
        for (int i = 0; i < 4; ++i) {
            pos[i][0] = cx + corners[i][0];
            pos[i][1] = cy + corners[i][1];
        }
    } else {
        // Degrees to radians; at 90 an offset of (32, 0) turns to (0, -32), towards smaller y.
        const float theta = angle * 0.017453292f, c = std::cos(theta), sn = std::sin(theta);
        for (int i = 0; i < 4; ++i) {
            pos[i][0] = cx + corners[i][0] * c + corners[i][1] * sn;
            pos[i][1] = cy - corners[i][0] * sn + corners[i][1] * c;
        }
    }
    const uint32_t colour = PartVertexColour(p.colour, p.alpha);
    const float z = g_Transform.depth2D;
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        v[i] = PartVertex{pos[c][0], pos[c][1], z, colour, uv[c][0], uv[c][1]};
    }
    return true;
}

}  // namespace

GPUTexture* Particle_ShapeTexture(int32_t shape) {
    if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
    // A texture that could not be made stays null here and is tried again on the next call.
    if (g_ShapeTextures[shape] == nullptr) g_ShapeTextures[shape] = EmbeddedImage_CreateTexture(shape + 1);
    return g_ShapeTextures[shape];
}

void Particle_CreateTextures() {
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) Particle_ShapeTexture(shape);
}

void Particle_FreeTextures() {
    for (GPUTexture*& texture : g_ShapeTextures) {
        if (texture != nullptr) GPUTexture_Free(texture);
        // Clearing the slot lets a later Particle_ShapeTexture make a new texture instead of
        // returning a freed one.
        texture = nullptr;
    }
}

void ParticleSystem_DrawRange(int32_t ps, int32_t from, int32_t to, int32_t step) {
    const CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    // Blend mode 0 is assumed on entry; the mode is then set only when it changes between
    // particles, and put back to 0 at the end.
    bool additive = false;
    for (int32_t i = from; i != to; i += step) {
        const SParticle& p = s->particles[static_cast<size_t>(i)];
        // Ends the whole range, not just this particle, and keeps the division by life below from
        // meeting zero.
        if (p.life <= 0) break;
        const CParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        CSprite* sprite = Sprite_Data(t->sprite);
        GPUTexture* texture = nullptr;
        int32_t frame = 0;
        if (sprite != nullptr) {
            if (sprite->frameCount <= 0) break;
            // Without animation the offset alone picks the frame. A stretched animation runs once
            // over the life, so age 15 of 60 with 8 frames gives frame 2 plus the offset;
            // otherwise the frame advances with age.
            if (!t->animate)
                frame = p.frameOffset;
            else if (t->stretch)
                frame = static_cast<int32_t>(static_cast<int64_t>(p.age) * sprite->frameCount / p.life) + p.frameOffset;
            else
                frame = p.frameOffset + p.age;
        } else {
            texture = Particle_ShapeTexture(t->shape);
            if (texture == nullptr) break;
        }
        float angle = p.angle;
        if (t->orientationRelative) angle += p.direction;
        // The seed shifts the waves so that particles of the same age need not swing together. At
        // age 0 and seed 4 the angle is at phase 8, its peak, and the size at phase 4, its middle.
        angle += t->orientationWiggle * PartDrawWave((p.age + 2 * p.seed) % 16);
        const float size = p.size + t->sizeWiggle * PartDrawWave((p.age + p.seed) % 16);
        if (t->additive != additive) {
            additive = t->additive;
            GPUState_SetBlendMode(additive ? 1 : 0);
        }
        if (sprite != nullptr)
            sprite->Draw(frame, p.x + s->x, p.y + s->y, t->xscale * size, t->yscale * size, angle,
                         static_cast<uint32_t>(p.colour), p.alpha);
        else
            PartDrawShape(texture, p, *s, *t, angle, size);
    }
    GPUState_SetBlendMode(0);
}

void ParticleSystem_Draw(int32_t ps) {
    const CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    const bool interpolation = GPUState_GetInterpolation();
    // Drawn backwards, an empty system has from and to both at -1, so the range ends before it
    // reads a particle.
    const int32_t count = static_cast<int32_t>(s->particles.size());
    if (s->oldToNew)
        ParticleSystem_DrawRange(ps, 0, count, 1);
    else
        ParticleSystem_DrawRange(ps, count - 1, -1, -1);
    GPUState_SetInterpolation(interpolation);
}

void ParticleSystem_DrawElement(int32_t ps) {
    const CParticleSystem* s = ParticleSystem_Get(ps);
    if (s != nullptr && s->automaticDraw) ParticleSystem_Draw(ps);
}

float ParticleSystem_MaxDepth() { return ParticleSystem_NextDepthBelow(INFINITY); }

// The comparison is strict, so passing the answer back in steps downwards: systems at 10, 5 and 5
// give 10, then 5, then kNoParticleDepth.
float ParticleSystem_NextDepthBelow(float depth) {
    float best = kNoParticleDepth;
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const CParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const CParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(i);
    }
}

void Particle_Shutdown() {
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Particle_FreeTextures();
}
