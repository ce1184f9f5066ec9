#include "MatchPlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_World.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace game_test {
namespace {

MatchPlay* g_Play = nullptr;
int32_t g_ThinkCalls = 0;

using ksl::G;
using ksl::V;

int32_t Column(const CInstance* i) { return static_cast<int32_t>(std::floor((i->x - 224.0) / 56.0)); }
int32_t Row(const CInstance* i) { return static_cast<int32_t>(std::floor((i->y - 112.0) / 56.0)); }

bool Unwritten(const char* frameName) {
    for (int32_t row = game::kFirstHandlerCodeId; row < game::kCodeCount; ++row)
        if (game::FrameName(row) == frameName) return game::IsUnwritten(row);
    ADD_FAILURE() << "no row " << frameName;
    return false;
}

double Arg(int32_t argc, TypedValue** args, int32_t i) { return ksl::Argument(argc, args, i).Real(); }

// script_create_title and script_create_delay: a waiting state, ended by the caller's alarm 1.
void Wait(CInstance* self, CInstance* other, int32_t argc, TypedValue** args, bool title) {
    static ksl::ResultSlot slot;
    ksl::Frame f("test: a title or delay", slot, self, other);
    const ksl::Value state = ksl::Argument(argc, args, 0);
    if (title) {
        ksl::Set(f.Global(G::title_show_type), state);
        ksl::Set(f.Global(G::title_show), 1);
    }
    ksl::Set(f.Global(G::game_status), state);
    ksl::Set(f.Global(G::game_status_next), ksl::Argument(argc, args, 1));
    f.Set(V::alarm, f.Get(V::room_speed).Real() * Arg(argc, args, 2) / ksl::Real(f.Global(G::delta)), 1);
}
void ActTitle(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    Wait(self, other, argc, args, true);
}
void ActDelay(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    Wait(self, other, argc, args, false);
}

// script_ball_creator_activate: self is the chosen creator.
void ActCreatorActivate(CInstance* self, CInstance*, TypedValue*, int32_t, TypedValue**) {
    TypedValue& running = ksl::GlobalSlot(G::turn_is_running);
    if (!ksl::Equal(running, 0) || !ksl::Equal(ksl::Var(self, ksl::I::creator_enabled), 1) ||
        !ksl::Equal(ksl::Var(self, ksl::I::ball_activated), 0))
        return;
    ksl::Set(ksl::Var(self, ksl::I::ball_activated), 1);
    ksl::Set(running, 1);
}

// A stone block's alarm 0 at the end of a round: it goes (the board shake is another part's).
void ActBlockAlarm(CInstance* self, CInstance*) {
    if (g_Play == nullptr) return;
    g_Play->blocksArmed.push_back({static_cast<int32_t>(g_Play->Trace().size()), Column(self), Row(self)});
    Command_DestroyInstance(self);
}

// The computer: it thinks for a few calls, then chooses one of RED's usable creators.
void ActCpuInit(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) { g_ThinkCalls = 0; }
void ActCpuThink(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {
    if (++g_ThinkCalls >= MatchPlay::kThinkCalls) ksl::Set(ksl::GlobalSlot(G::cpu_status), "COMPLETED");
}
void ActCpuFinish(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {}

std::vector<CInstance*> Usable(const GameHarness& game, const char* object) {
    std::vector<CInstance*> found;
    for (int32_t n = 0; CInstance* creator = game.Instance(object, n); ++n)
        if (ksl::Equal(ksl::Var(creator, ksl::I::creator_enabled), 1)) found.push_back(creator);
    return found;
}

void Choose(CInstance* creator) {
    ksl::Set(ksl::GlobalSlot(G::cpu_selected), creator != nullptr ? creator->id : ksl::noone);
    ksl::Set(ksl::GlobalSlot(G::chosen_ball_x), creator != nullptr ? creator->x : 0);
}

double G_(const GameHarness& game, const char* name) { return game.Global(name).Real(); }
bool Is(const GameHarness& game, const char* name, const char* text) { return game.Global(name).Text() == text; }

}  // namespace

// script_cpu_ball_select: the computer takes one of RED's usable creators.
void ActCpuSelect(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {
    if (g_Play != nullptr) Choose(g_Play->ChooseCreator("obj_ball_creator_red"));
}

MatchPlay::MatchPlay(GameHarness& game, const MatchMode& mode, uint32_t seed) : game_(game), random_(seed) {
    g_Play = this;
    game.ActFor("script_create_title", ActTitle);
    game.ActFor("script_create_delay", ActDelay);
    game.ActFor("script_ball_creator_activate", ActCreatorActivate);
    game.ActFor("script_cpu_ai_init", ActCpuInit);
    game.ActFor("script_cpu_ai", ActCpuThink);
    game.ActFor("script_cpu_ai_finish", ActCpuFinish);
    game.ActFor("script_cpu_ball_select", ActCpuSelect);
    game.ActForEvent("ksl_Object_obj_block_Alarm_0", ActBlockAlarm);
    game.SetGlobal("game_mode", mode.length);
    game.SetGlobal("game_balls_mode", mode.balls);
    game.SetGlobal("quick_game", mode.quick ? 1 : 0);
    game.SetGlobal("game_opponent", mode.againstComputer ? "CPU" : "HUMAN");
    game.SetGlobal("ai_opponent_cfg", mode.againstComputer ? mode.difficulty : 0);
    game.Seed(seed);
    game.Call("draw_enable_drawevent", {0});
    game.GotoRoom(ksl::room_game);
    trace_.push_back(game.Global("game_status").Text());
}

MatchPlay::~MatchPlay() {
    if (g_Play == this) g_Play = nullptr;
}

CInstance* MatchPlay::Controller() const { return game_.Instance("obj_main_control"); }

std::string MatchPlay::Step() {
    // The long waits of a match run without drawing (each drawn frame costs milliseconds); the
    // frames before the game-over screenshot are drawn.
    if (drawBeforeGameOver && trace_.back() == "GAME_OVER_WAITING" && !drawing_) {
        game_.Call("draw_enable_drawevent", {1});
        drawing_ = true;
    }
    game_.Step();
    const std::string previous = trace_.back();
    trace_.push_back(game_.Global("game_status").Text());
    if (trace_.back() != previous && trace_.back() == "TITLE_BLUE_CANNOT") movers.push_back("GREEN cannot");
    if (trace_.back() != previous && trace_.back() == "TITLE_RED_CANNOT") movers.push_back("RED cannot");
    if (game_.Room() != ksl::room_game) return trace_.back();
    // Each part acts only while the game's own code for it is still unwritten.
    if (Unwritten("ksl_Object_obj_ball_creator_parent_Step_0")) ActForCreators();
    if (Unwritten("ksl_Object_obj_ball_flare_Step_0")) ActForFlare();
    if (Unwritten("ksl_Object_obj_player_parent_Step_0") && Unwritten("ksl_Object_obj_ball_selector_Step_0"))
        ActForPeople();
    if (Unwritten("ksl_Object_obj_ball_creator_parent_Step_0") && Unwritten("ksl_Object_obj_ball_main_Step_0")) {
        ActForBall();
        ActForRoundEnd();
    }
    return trace_.back();
}

std::vector<std::pair<std::string, int32_t>> MatchPlay::Runs() const {
    std::vector<std::pair<std::string, int32_t>> runs;
    for (const std::string& state : trace_) {
        if (runs.empty() || runs.back().first != state) runs.emplace_back(state, 0);
        ++runs.back().second;
    }
    return runs;
}

std::vector<int32_t> RunLengths(const std::vector<std::pair<std::string, int32_t>>& runs, const std::string& state) {
    std::vector<int32_t> lengths;
    for (const auto& [name, length] : runs)
        if (name == state) lengths.push_back(length);
    return lengths;
}

int32_t MatchPlay::RestRow(int32_t column, int32_t row) {
    while (row < 16 && game_.CallScript("script_gamespace_unblocked", Controller(),
                                        {224.0 + 56 * column, 112.0 + 56 * (row + 1)})
                               .Real() == 1)
        ++row;
    return row;
}

// Each creator of the side to move reports once: a ball in the cell below blocks it for good.
void MatchPlay::ActForCreators() {
    for (const char* side : {"obj_ball_creator_blue", "obj_ball_creator_red"}) {
        const bool green = side == std::string("obj_ball_creator_blue");
        std::vector<CInstance*> reporting;
        for (int32_t n = 0; CInstance* creator = game_.Instance(side, n); ++n)
            if (game_.Get(creator, "creator_activated").Real() == 1) reporting.push_back(creator);
        for (CInstance* creator : reporting) {
            game_.SetGlobal("turns_check_counter", G_(game_, "turns_check_counter") + 1);
            bool below = false;
            for (const char* ball : {"obj_ball_blue", "obj_ball_red"})
                for (int32_t n = 0; CInstance* b = game_.Instance(ball, n); ++n)
                    below = below || (b->x == creator->x && b->y == creator->y + 56);
            game_.Set(creator, "creator_activated", 0);
            if (!below) continue;
            Command_CreateInstance(Object_Find(green ? "obj_ball_blocked_blue" : "obj_ball_blocked_red"), creator->x,
                                   creator->y);
            const char* count = green ? "turns_blue" : "turns_red";
            game_.SetGlobal(count, G_(game_, count) - 1);
            game_.Set(creator, "creator_enabled", 0);
            Command_DestroyInstance(creator);
        }
    }
}

// The light sweep along the top row; the selector may show once it is over. The look-alikes of the
// side that waits vanish as the sweep passes them.
void MatchPlay::ActForFlare() {
    std::vector<CInstance*> passed;
    for (const char* fake : {"obj_ball_creator_blue_fake", "obj_ball_blocked_blue_fake", "obj_ball_creator_red_fake",
                             "obj_ball_blocked_red_fake"}) {
        const bool green = std::string(fake).find("blue") != std::string::npos;
        for (int32_t n = 0; CInstance* instance = game_.Instance(fake, n); ++n)
            if (green ? instance->x > G_(game_, "creators_appear_x") : instance->x < G_(game_, "creators_appear_x"))
                passed.push_back(instance);
    }
    for (CInstance* instance : passed) Command_DestroyInstance(instance);
    const std::string mode = game_.Global("flare_mode").Text();
    const double x = G_(game_, "creators_appear_x"), step = 56 * G_(game_, "delta");
    const bool sweeping = (mode == "GREEN" && x <= 1904) || (mode == "RED" && x >= 224);
    if (sweeping) {
        game_.SetGlobal("creators_appear_x", mode == "GREEN" ? x + step : x - step);
    } else if (mode == "GREEN" || mode == "RED") {
        game_.SetGlobal("flare_mode", "OFF");
        if (G_(game_, "enable_controls") == 1) game_.SetGlobal("enable_controls_ready", 1);
    }
}

CInstance* MatchPlay::ChooseCreator(const char* object) {
    std::vector<CInstance*> usable = Usable(game_, object);
    if (usable.empty()) return nullptr;
    return usable[std::uniform_int_distribution<size_t>(0, usable.size() - 1)(random_)];
}

// A person picks a creator with the keys and the figure walks to it; the computer's figure walks to
// the creator the computer chose. The push releases the ball.
void MatchPlay::ActForPeople() {
    if (walk_ > 0) {
        if (--walk_ == 0) {
            walk_ = -1;
            game_.SetGlobal("chosen_ball_selected", 1);
            game_.SetGlobal("game_status", "SELECTING_BALL_END");
            game_.SetGlobal("selector_active", 0);
        }
        if (walk_ == kWalkSteps - 2) game_.KeyUp(32);
        return;
    }
    const std::string state = game_.Global("game_status").Text();
    const bool red = Is(game_, "current_turn", "RED");
    if (state == "PLAY" && Is(game_, "current_player", "HUMAN") && G_(game_, "selector_show") == 1 &&
        Is(game_, "flare_mode", "OFF") && G_(game_, "turn_is_running") == 0 && G_(game_, "end_turn") == 0 &&
        G_(game_, "chosen_ball") == 0 && Is(game_, "turns_check_status", "INACTIVE") && fall_ < 0) {
        CInstance* creator = ChooseCreator(red ? "obj_ball_creator_red" : "obj_ball_creator_blue");
        if (creator == nullptr) return;
        game_.KeyDown(32);  // the person's choice: Space
        Choose(creator);
        game_.SetGlobal("chosen_ball", 1);
        game_.SetGlobal("selector_show", 0);
        walk_ = kWalkSteps;
    } else if (state == "SELECTING_BALL_WAITING" && G_(game_, "chosen_ball") == 1 &&
               G_(game_, "chosen_ball_selected") == 0) {
        walk_ = kWalkSteps;
    }
}

// The released ball falls straight down and ends the move.
void MatchPlay::ActForBall() {
    if (fall_ > 0 && --fall_ == 0) {
        fall_ = -1;
        CInstance* ball = falling_;
        falling_ = nullptr;
        const int32_t column = Column(ball), rest = RestRow(column, Row(ball));
        game_.Set(ball, "y", 140.0 + 56 * rest);
        game_.Set(ball, "ball_activated", 0);
        if (rest == 16) {  // the ball wins and runs off
            const char* score = ball->objectIndex == Object_Find("obj_ball_blue") ? "score_green" : "score_red";
            game_.SetGlobal(score, G_(game_, score) + 150);
            Command_DestroyInstance(ball);
        }
        if (fallingAgain_ && Is(game_, "game_status", "BALLS_FALLING_PROCESSING_WAITING"))
            game_.SetGlobal("game_status", "BALLS_FALLING_PROCESSING_REPEAT");
        if (!fallingAgain_ && Is(game_, "game_status", "PLAY")) {
            game_.SetGlobal("end_turn", 1);
            game_.SetGlobal("game_status", "PLAY_DELAYED");
        }
        return;
    }
    if (fall_ > 0) return;
    for (const char* side : {"obj_ball_creator_blue", "obj_ball_creator_red"})
        for (int32_t n = 0; CInstance* creator = game_.Instance(side, n); ++n) {
            if (game_.Get(creator, "ball_activated").Real() != 1) continue;
            // A creator releases one ball and is used up.
            const bool green = side == std::string("obj_ball_creator_blue");
            falling_ = Command_CreateInstance(Object_Find(green ? "obj_ball_blue" : "obj_ball_red"), creator->x,
                                              creator->y);
            const char* count = green ? "turns_blue" : "turns_red";
            game_.SetGlobal(count, G_(game_, count) - 1);
            Command_DestroyInstance(creator);
            game_.Set(falling_, "ball_color", green ? "GREEN" : "RED");
            game_.Set(falling_, "ball_activated", 0);
            fall_ = kFallSteps;
            fallingAgain_ = false;
            movers.push_back(green ? "GREEN" : "RED");
            return;
        }
}

// The balls let go again fall one at a time.
void MatchPlay::ActForRoundEnd() {
    const int32_t step = static_cast<int32_t>(trace_.size()) - 1;
    int32_t active = 0;
    for (const char* ball : {"obj_ball_blue", "obj_ball_red"})
        for (int32_t n = 0; CInstance* b = game_.Instance(ball, n); ++n) {
            if (game_.Get(b, "ball_activated").Real() != 1) continue;
            ++active;
            if (b == falling_) continue;
            ballsReleased.push_back({step, Column(b), Row(b)});
            falling_ = b;
            fall_ = kFallSteps;
            fallingAgain_ = true;
        }
    ballsActiveAtOnce = std::max(ballsActiveAtOnce, active);
}

}  // namespace game_test
