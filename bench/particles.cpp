// One update and one draw of a particle system of N particles, side by side
// with a plain C++ loop doing the same arithmetic over the same records.
//
// The type moves (speed with an increase, a direction with a wiggle, gravity),
// grows, blends between two colours and fades through three alphas: every
// branch of the motion and appearance passes that a typical effect takes.
// Lives are long enough that nothing dies while timed.
//
// Update: ParticleSystem_Update against a loop over a copy of the records
// with the type's values in locals. Draw: ParticleSystem_Draw (six vertices a
// particle into the vertex batch, then the batch flushed to the device)
// against a loop writing the same vertices into an array in memory. The
// "CPU" line times the drawing call alone (each full batch is still handed
// to the driver); the "frame" line also flushes and ends the frame, so it
// holds the rasteriser's work (Mesa's software rasteriser here: the quads
// cover about 400 pixels each).
//
//   SDL_VIDEODRIVER=offscreen build/default/bench/bench_particles
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchTiming.h"
#include "core/Common_Random.h"
#include "core/Console.h"
#include "draw/Particle_Draw.h"
#include "world/Particle_Main.h"
#include "gfx/Colour_Convert.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Image_Embedded.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"

namespace {

constexpr double kPi = static_cast<double>(3.1415927f);
constexpr double kDegToRad = kPi / 180.0;

int32_t MakeType() {
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, 1);
    ParticleType_Life(t, 1000000, 1000000);
    ParticleType_Speed(t, 2, 4, -0.001f, 0.5f);
    ParticleType_Direction(t, 0, 360, 0.1f, 10);
    ParticleType_Gravity(t, 0.05f, 270);
    ParticleType_Size(t, 0.2f, 0.4f, 0.0001f, 0.05f);
    ParticleType_Orientation(t, 0, 360, 1, 0, true);
    ParticleType_Colour2(t, 0x0080FF, 0xFF2000);
    ParticleType_Alpha3(t, 1, 0.8f, 0);
    return t;
}

float Wave(int32_t phase, float quarter) {
    float w = static_cast<float>(phase) / quarter;
    if (w > 2.0f) w = 4.0f - w;
    return w - 1.0f;
}

// The same arithmetic as one update of the module, written straight.
void PlainUpdate(std::vector<SParticle>& particles, const CParticleType& t) {
    for (SParticle& p : particles) {
        ++p.age;
        if (p.age >= p.life) p.alive = false;
    }
    for (SParticle& p : particles) {
        p.previousX = p.x;
        p.previousY = p.y;
        p.speed = static_cast<float>(double(p.speed) + t.speedIncrease);
        if (p.speed < 0.0f) p.speed = 0.0f;
        p.direction = static_cast<float>(double(p.direction) + t.directionIncrease);
        p.angle = static_cast<float>(double(p.angle) + t.orientationIncrease);
        const double s0 = p.speed, d = p.direction * kDegToRad, g = t.gravityAmount, gd = t.gravityDirection * kDegToRad;
        const double vx = s0 * std::cos(d) + g * std::cos(gd), vy = -s0 * std::sin(d) - g * std::sin(gd);
        double direction = p.direction;
        if (vx != 0.0) {
            const double a = std::atan2(vy, vx) * 180.0 / kPi;
            direction = a <= 0.0 ? -a : 360.0 - a;
        }
        direction -= std::floor(direction / 360.0) * 360.0;
        p.direction = static_cast<float>(direction);
        p.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
        const double s1 = double(p.speed) + double(t.speedWiggle) * Wave((p.age + 4 * p.seed) % 20, 5.0f);
        const double d1 = (double(p.direction) + double(t.directionWiggle) * Wave((p.age + 3 * p.seed) % 24, 6.0f)) *
                          kDegToRad;
        p.x = static_cast<float>(p.x + s1 * std::cos(d1));
        p.y = static_cast<float>(p.y - s1 * std::sin(d1));
    }
    for (SParticle& p : particles) {
        p.size = static_cast<float>(double(p.size) + t.sizeIncrease);
        float f = static_cast<float>(p.age) / static_cast<float>(p.life);
        if (f > 1.0f) f = 1.0f;
        p.colour = static_cast<int32_t>(Colour_Merge(uint32_t(t.colour[0]), uint32_t(t.colour[1]), f));
        const double h = 2.0 * p.age / p.life;
        p.alpha = static_cast<float>(h < 1.0 ? (1.0 - h) * t.alpha1 + h * t.alpha2 : (2.0 - h) * t.alpha2 + (h - 1.0) * t.alpha3);
    }
}

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

void PlainDraw(const std::vector<SParticle>& particles, const CParticleType& t, std::vector<Vertex>& out) {
    out.resize(particles.size() * 6);
    Vertex* v = out.data();
    for (const SParticle& p : particles) {
        float angle = p.angle + p.direction + t.orientationWiggle * Wave((p.age + 2 * p.seed) % 16, 4.0f);
        const float size = p.size + t.sizeWiggle * Wave((p.age + p.seed) % 16, 4.0f);
        const float cx = std::trunc(p.x), cy = std::trunc(p.y), hx = 32.0f * t.xscale * size, hy = 32.0f * t.yscale * size;
        const float theta = angle * 0.017453292f, c = std::cos(theta), s = std::sin(theta);
        const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const double a = p.alpha * 255.0;
        const uint32_t byte = a >= 255.0 ? 255 : a <= 0.0 ? 0 : uint32_t(a);
        const uint32_t col = uint32_t(p.colour), argb = byte << 24 | (col & 0xFF) << 16 | (col & 0xFF00) | (col >> 16 & 0xFF);
        static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) {
            const int k = kOrder[i];
            *v++ = Vertex{cx + corners[k][0] * c + corners[k][1] * s, cy - corners[k][0] * s + corners[k][1] * c, 0,
                          argb, uv[k][0], uv[k][1]};
        }
    }
}

}  // namespace

int main() {
    TErrStreamConsole quiet;
    dbg_csol = &quiet;
    rel_csol = &quiet;
    SDL_Window* window = gpu::CreateHiddenWindow(640, 480);
    if (window == nullptr || !GR_D3D_Init(window, 640, 480, 0)) {
        std::fprintf(stderr, "no device: %s\n", gpu::LastError());
        return 1;
    }
    EmbeddedImage_RegisterTable(EmbeddedImage_BuiltinTable());
    Particle_Init();
    Particle_CreateTextures();
    const int32_t type = MakeType();
    bench::Header("particles: one update, one draw (per particle)");
    for (int n : {10000, 100000}) {
        Random_Seed(1);
        const int32_t ps = ParticleSystem_Create();
        Particle_Create(ps, 320, 240, type, n);
        std::vector<SParticle> plain = ParticleSystem_Get(ps)->particles;
        const CParticleType t = *ParticleType_Get(type);
        const bench::Pair update =
            bench::Compare([&] { ParticleSystem_Update(ps); }, [&] { PlainUpdate(plain, t); }, 7);
        bench::LinePerItem("update: ParticleSystem_Update / plain loop", n, update.ours, update.reference, n);
        std::vector<Vertex> vertices;
        bool inFrame = false;
        auto freshFrame = [&] {
            if (inFrame) End_Frame(false);
            inFrame = Start_Frame();
        };
        const bench::Pair draw = bench::Compare([&] { ParticleSystem_Draw(ps); },
                                                [&] { PlainDraw(plain, t, vertices); }, 7, freshFrame);
        bench::LinePerItem("draw (CPU): ParticleSystem_Draw / in memory", n, draw.ours, draw.reference, n);
        const bench::Pair frame = bench::Compare(
            [&] {
                ParticleSystem_Draw(ps);
                GraphicsFlush();
                End_Frame(false);
                inFrame = false;
            },
            [&] { PlainDraw(plain, t, vertices); }, 3, freshFrame);
        bench::LinePerItem("draw (frame rasterised) / in memory", n, frame.ours, frame.reference, n);
        if (inFrame) End_Frame(false);
        inFrame = false;
        ParticleSystem_Destroy(ps);
    }
    Particle_Shutdown();
    Display_Shutdown();
    gpu::DestroyHiddenWindow(window);
    return 0;
}
