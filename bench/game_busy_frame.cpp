// The match's busiest frames, through the game's harness: a FULL board with every service of the
// match room (the surfaces with the bloom, the shadows, the side lights, the HUD), the computer
// thinking (RED on turn with a stored power: two ghost copies and two simulations a step), while a
// win's effects run: the eighteen circling emitters and the burst of the winning ball, the haze of
// the board's teleports, a creator row's flare sweep and a stone block's burst. Each of those frames
// is timed in three parts: the step (every event, the particles, the thinking), the drawing pass
// (the room through its draw events, the particle systems included) and the frame's end (the
// device presents and waits for the software rasteriser). Figures in microseconds and as a share of
// the 16.7 ms frame at 60 steps a second.
//
// The match deals its board after its own randomize, which the harness's fixed clock makes the same
// in every run: the runs repeat the same frames, and the figures are over all of them.
//
//   bench_game_busy_frame [runs]      (5 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/Run_Stages.h"
#include "core/TypedValue.h"
#include "world/Particle_Main.h"
#include "game/GameHarness.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point from) { return std::chrono::duration<double, std::micro>(Clock::now() - from).count(); }

constexpr double kFrameMicros = 1e6 / 60;

// The drawing pass and the frame's end, timed inside the frame through the stages' observer.
double g_DrawMicros = 0, g_EndMicros = 0, g_ParticleMicros = 0, g_DrawCpuMicros = 0, g_StartMicros = 0;

double ThreadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

bool TimedStage(RunStageCall& call) {
    double* total = nullptr;
    switch (call.stage) {
        case RunStage::StartFrame: total = &g_StartMicros; break;
        case RunStage::DrawRoom: total = &g_DrawMicros; break;
        case RunStage::Particles: total = &g_ParticleMicros; break;
        case RunStage::EndFrame: total = &g_EndMicros; break;
        default: return false;
    }
    const bool draw = call.stage == RunStage::DrawRoom;
    const auto start = Clock::now();
    const double cpu = draw ? ThreadCpuMicros() : 0;
    call.RunService();
    if (draw) g_DrawCpuMicros += ThreadCpuMicros() - cpu;
    *total += Micros(start);
    return true;
}

int32_t LiveParticles() {
    int32_t count = 0;
    for (int32_t ps = 0; ps < ParticleSystem_SlotCount(); ++ps)
        if (ParticleSystem_Exists(ps)) count += Particle_Count(ps);
    return count;
}

CInstance* Make(const char* object, double x, double y) {
    return Command_CreateInstance(Object_Find(object), static_cast<float>(x), static_cast<float>(y));
}

// One thinking frame: the controller's thinking for one creator, then the step. Kept out of line so
// that a profiler can collect just these frames (valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect=ThinkingFrame).
__attribute__((noinline)) double ThinkingFrame(game_test::GameHarness& game, CInstance* controller) {
    const auto start = Clock::now();
    game.CallScript("script_cpu_ai", controller);
    const double think = Micros(start);
    game.Step();
    return think;
}

struct Frame {
    double step, think, particles, draw, drawCpu, end;
    int32_t live;
};

}  // namespace

int main(int argc, char** argv) {
    const uint32_t runs = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 5;
    // The music beside the game, as it is installed: without it the controller would try (and fail)
    // to open the next track in every step, a cost the game never has.
    game_test::Options options;
    options.music = true;
    game_test::GameHarness game(options);
    if (!game.Start()) {
        std::fprintf(stderr, "the game did not start\n");
        return 1;
    }
    game.Step();
    g_RunStageObserver.Set(TimedStage);

    std::vector<Frame> frames;
    std::vector<double> rebuildFrames;
    int32_t mostParticles = 0, pieces = 0;
    for (uint32_t run = 1; run <= runs; ++run) {
        game.Seed(run);
        game.SetGlobal("game_balls_mode", "FULL");
        game.SetGlobal("quick_game", 0);
        game.GotoRoom(ksl::room_game);
        // Until the first turn begins: every creator has come out, the background's first second of
        // rebuilds is over and the teleports' haze is up.
        auto turnBegun = [&] {
            const std::string state = game.Global("game_status").Text();
            return state == "PLAY" || state == "CPU_PLAY";
        };
        for (int32_t i = 0; i < 2000 && !turnBegun(); ++i) game.Step();
        pieces = 0;
        for (const char* piece : {"obj_arrow", "obj_arrow_black", "obj_block", "obj_bonus", "obj_teleport",
                                  "obj_powerbonus", "obj_ball_creator_parent"})
            pieces += game.InstanceCount(piece);

        // RED's turn against the computer, holding a stored power; GREEN's creators put aside.
        game.SetGlobal("current_turn", "RED");
        game.SetGlobal("current_player", "CPU");
        game.SetGlobal("game_opponent", "CPU");
        game.SetGlobal("powerbonus_red", 1);
        game.SetGlobal("cpu_stupidity_factor", 0.25);
        ksl::Value exists;
        for (int32_t i = 29; i >= 0; --i) TypedValue_SetIndexed(exists.v, ksl::Value(1).v, i);
        game.SetGlobal("creator_exist_num_green", exists);
        game.Call("instance_deactivate_object", {ksl::obj_ball_creator_blue});
        // The bench runs the controller's thinking itself, one creator a frame, timed with the frame.
        game.SetGlobal("game_status", "BLANK");
        CInstance* controller = game.Instance("obj_main_control");
        game.CallScript("script_cpu_ai_init", controller);

        // A win's effects: the winning ball's eighteen emitters and its burst, a stone block's burst,
        // and the flare sweeping the creator row.
        CInstance* winner = Make("obj_shadows_control", 0, 0);
        game.Set(winner, "color_mode", "ball_green");
        game.CallScript("script_part_ball_winner_create_object", winner, {1036, 1036});
        game.CallScript("script_ball_creates_particle_win", winner);
        if (CInstance* block = game.Instance("obj_block")) Command_DestroyInstance(block);
        game.CallScript("script_creator_flare_red", controller);
        // The broken block's frame rebuilds the board's background surface in its end step: timed
        // on its own, before the thinking frames.
        {
            const auto start = Clock::now();
            game.Step();
            rebuildFrames.push_back(Micros(start));
        }

        // Every frame of the computer's thinking (one creator a frame, as the controller's step runs it
        // in "CPU_PLAY") while the effects run.
        const int32_t creators = static_cast<int32_t>(game.Global("ai_creator_number").Real());
        for (int32_t frame = 0; frame < creators; ++frame) {
            g_DrawMicros = g_EndMicros = g_ParticleMicros = g_DrawCpuMicros = g_StartMicros = 0;
            const auto start = Clock::now();
            const double think = ThinkingFrame(game, controller);
            const double total = Micros(start);
            const int32_t particles = LiveParticles();
            frames.push_back(
                {total - g_StartMicros - g_DrawMicros - g_EndMicros, think, g_ParticleMicros, g_DrawMicros, g_DrawCpuMicros,
                 g_StartMicros + g_EndMicros, particles});
            if (std::getenv("BUSY_FRAME_TRACE") != nullptr)
                std::printf("frame %d: step %.0f (thinking %.0f, particles %.0f) draw %.0f (main thread cpu %.0f) end %.0f, %d particles, %s\n",
                            frame, frames.back().step, think, g_ParticleMicros, g_DrawMicros, g_DrawCpuMicros, frames.back().end,
                            particles, game.Global("game_status").Text().c_str());
            mostParticles = std::max(mostParticles, particles);
        }
        Command_DestroyInstance(winner);
    }
    RunStages_Reset();
    if (frames.empty()) {
        std::fprintf(stderr, "no thinking frame was timed\n");
        return 1;
    }

    auto report = [&](const char* what, double Frame::*part) {
        std::vector<double> values;
        for (const Frame& f : frames) values.push_back(f.*part);
        std::sort(values.begin(), values.end());
        double sum = 0;
        for (double v : values) sum += v;
        const double mean = sum / double(values.size());
        const double p90 = values[values.size() * 9 / 10];
        std::printf("  %-44s mean %7.1f us (%5.2f%%), 90th %7.1f us (%5.2f%%), worst %7.1f us (%5.2f%%)\n", what, mean,
                    100 * mean / kFrameMicros, p90, 100 * p90 / kFrameMicros, values.back(),
                    100 * values.back() / kFrameMicros);
        return p90;
    };
    std::printf("the busiest match frames: FULL board (%d pieces), the computer thinking with a stored power during "
                "a win's effects (%u runs, %zu frames, up to %d live particles)\n",
                pieces, runs, frames.size(), mostParticles);
    const double step = report("one step (events, particles, thinking)", &Frame::step);
    report("  of which the thinking (one creator)", &Frame::think);
    report("  of which the particle stage", &Frame::particles);
    report("the drawing pass, wall clock (software GL)", &Frame::draw);
    report("the drawing pass, main thread's CPU time", &Frame::drawCpu);
    report("the frame's start and end (device, software GL)", &Frame::end);
    double rebuild = 0;
    for (double r : rebuildFrames) rebuild += r;
    std::printf("  (the frame that breaks the block and rebuilds the background surface: mean %.1f us, whole frame)\n",
                rebuild / double(rebuildFrames.size()));
    std::printf("  target: the step within 10%% of the 16.7 ms frame at the 90th percentile\n");
    return step <= 0.1 * kFrameMicros ? 0 : 1;
}
