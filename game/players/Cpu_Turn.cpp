// The computer opponent's turn (RED against a person): the match controller drives it one step at a
// time. It scores one RED creator per step, each by a simulated ball over a fresh ghost copy of the
// board's arrows, black arrows, bonus tiles and power bonuses (a second simulation with the stored
// power when RED holds one), sorts the scores best first, and later picks at random among the best
// few (how many depends on the difficulty), firing the power when the pick was scored with it.
#include "core/TypedValue.h"
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/players/Players_Code.h"

namespace game {

namespace {
constinit ksl::Code kInit{"ksl_Script_script_cpu_ai_init"};
constinit ksl::Code kThink{"ksl_Script_script_cpu_ai"};
constinit ksl::Code kFinish{"ksl_Script_script_cpu_ai_finish"};
constinit ksl::Code kSelect{"ksl_Script_script_cpu_ball_select"};
constinit ksl::Code kPower{"ksl_Script_script_cpu_powerbonus_activate"};
constinit ksl::Code kGhostsCreate{"ksl_Script_script_ai_ghosts_create"};
constinit ksl::Code kGhostsDestroy{"ksl_Script_script_ai_ghosts_destroy"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

double Global(ksl::Frame& f, G slot) { return ksl::Real(f.Global(slot)); }

// Element i of an array global (0 where the array has none).
ksl::Value ElementAt(TypedValue& array, int32_t i) {
    ksl::Value element;
    if (array.Kind() != VALUE_ARRAY || !TypedValue_GetIndexed(element.v, array, i)) {
        ArrayIndexError.failed = false;
        return ksl::Value(0);
    }
    return element;
}

void SetElement(TypedValue& array, int32_t i, const ksl::Value& value) { TypedValue_SetIndexed(array, value.v, i); }

int32_t Index(double value) { return static_cast<int32_t>(value); }

}  // namespace

void script_cpu_ai_init(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kInit, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::ai_powerbonus_on), f.Global(G::powerbonus_red));
    f.Line(2);
    // The GREEN creators are deactivated during RED's turn: this counts RED's.
    const int32_t n = ksl::InstanceNumber(f, ksl::obj_ball_creator_parent);
    f.Line(3);
    double choose = f.Call(Fn::floor, {Global(f, G::cpu_stupidity_factor) * n}).Real();
    if (cmp::Lt(choose, 1)) choose = 1;
    ksl::Set(f.Global(G::ai_choose_num), choose);
    f.Line(4);
    for (int32_t i = n - 1; i >= 0; --i) {
        SetElement(f.Global(G::ai_choose_id), i, 0);
        SetElement(f.Global(G::ai_choose_value), i, 0);
    }
    f.Line(5);
    ksl::Set(f.Global(G::ai_i), 0);
    ksl::Set(f.Global(G::ai_creator_number), n);
}

void script_cpu_ai(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kThink, self, other);
    f.Line(1);
    const double i = Global(f, G::ai_i);
    if (!cmp::Lt(i, Global(f, G::ai_creator_number))) {
        Store(f.Global(G::cpu_status), CpuStatus::Completed);
        return;
    }
    f.Line(2);
    const double creator = ksl::InstanceFind(f, ksl::obj_ball_creator_parent, i);
    f.Line(3);
    f.Call(script_ai_ghosts_create);
    f.Line(4);
    bool scored = false;
    ksl::With(f, Index(creator), [&] {
        scored = true;
        ksl::Set(f.Self(I::ai_creator_powerbonus_priority), 0);
        ksl::Set(f.Self(I::ai_creator_powerbonus_value), 0);
        ksl::Set(f.Self(I::ai_creator_value), f.Call(script_cpu_ai_logic, {0}));
        f.Call(script_ai_ghosts_destroy);
        // With the stored power: a separate simulation on a fresh copy, kept only when it scores more.
        if (ksl::Equal(ksl::Var(f.other, I::ai_powerbonus_on), 1)) {
            f.Call(script_ai_ghosts_create);
            ksl::Set(f.Self(I::ai_creator_powerbonus_value), f.Call(script_cpu_ai_logic, {1}));
            f.Call(script_ai_ghosts_destroy);
            const double gain = ksl::Real(f.Self(I::ai_creator_powerbonus_value)) - ksl::Real(f.Self(I::ai_creator_value));
            if (cmp::Gt(gain, 0)) {
                ksl::Set(f.Self(I::ai_creator_powerbonus_priority), 1);
                ksl::Set(f.Self(I::ai_creator_value), f.Self(I::ai_creator_powerbonus_value));
            } else {
                ksl::Set(f.Self(I::ai_creator_powerbonus_priority), 0);
            }
        }
        // A position where GREEN's creator still stands is preferred.
        const int32_t number = Index(ksl::Real(f.Self(I::creator_num)));
        if (ksl::Equal(ElementAt(f.Global(G::creator_exist_num_green), number).v, 1))
            ksl::Set(f.Self(I::ai_creator_value), ksl::Real(f.Self(I::ai_creator_value)) + 2);
        SetElement(f.Global(G::ai_choose_value), Index(i), ksl::Value::Of(f.Self(I::ai_creator_value)));
        SetElement(f.Global(G::ai_choose_id), Index(i), f.Get(V::id));
    });
    // No creator at that place: no ghost copy may outlive the step.
    if (!scored) f.Call(script_ai_ghosts_destroy);
    f.Line(5);
    ksl::Set(f.Global(G::ai_i), i + 1);
}

void script_cpu_ai_finish(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFinish, self, other);
    f.Line(1);
    // Insertion sort, best first; equal scores keep their order.
    TypedValue& ids = f.Global(G::ai_choose_id);
    TypedValue& values = f.Global(G::ai_choose_value);
    const int32_t n = Index(Global(f, G::ai_creator_number));
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = i; j >= 1; --j) {
            const ksl::Value a = ElementAt(values, j), b = ElementAt(values, j - 1);
            if (!cmp::Gt(a.Real(), b.Real())) break;
            const ksl::Value idA = ElementAt(ids, j), idB = ElementAt(ids, j - 1);
            SetElement(values, j, b);
            SetElement(values, j - 1, a);
            SetElement(ids, j, idB);
            SetElement(ids, j - 1, idA);
        }
}

void script_cpu_ball_select(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kSelect, self, other);
    f.Line(1);
    const double pick = ksl::IRandom(Global(f, G::ai_choose_num) - 1);
    ksl::Set(f.Self(I::cpu_selected_temp_num), pick);
    f.Line(2);
    ksl::Set(f.Global(G::cpu_selected), ElementAt(f.Global(G::ai_choose_id), Index(pick)));
    f.Line(3);
    ksl::With(f, Index(Global(f, G::cpu_selected)), [&] {
        if (ksl::Equal(f.Self(I::ai_creator_powerbonus_priority), 1)) f.Call(script_cpu_powerbonus_activate);
        ksl::Set(f.Global(G::chosen_ball_x), f.Get(V::x));
    });
}

void script_cpu_powerbonus_activate(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kPower, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::powerbonus_red), 1)) return;
    if (ksl::Equal(f.Global(G::sound_fx), 1) && f.Call(Fn::audio_is_playing, {ksl::snd_powerbonus}).Real() <= 0.5)
        f.Call(Fn::audio_play_sound, {ksl::snd_powerbonus, 10, 0});
    f.Line(2);
    ksl::Set(f.Global(G::powerbonus_red_activated), 1);
    ksl::Set(f.Global(G::powerbonus_red), 0);
    ksl::Set(f.Global(G::wins_red), 0);
    f.Line(3);
    ksl::With(f, ksl::obj_hud_red_bar, [&] { ksl::Set(f.Self(I::allow_bar_calc), 1); });
}

void script_ai_ghosts_create(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kGhostsCreate, self, other);
    // Only the direction of an arrow matters, whatever its colour.
    auto copyArrows = [&](int32_t object, int32_t leftGhost, int32_t rightGhost) {
        ksl::With(f, object, [&] {
            const TypedValue& direction = f.Self(I::arrow_direction);
            if (ksl::Equal(direction, 0)) ksl::Create(ksl::X(f.self), ksl::Y(f.self), leftGhost);
            else if (ksl::Equal(direction, 1)) ksl::Create(ksl::X(f.self), ksl::Y(f.self), rightGhost);
        });
    };
    f.Line(1);
    copyArrows(ksl::obj_arrow, ksl::obj_ghost_arrow_left, ksl::obj_ghost_arrow_right);
    f.Line(2);
    copyArrows(ksl::obj_arrow_black, ksl::obj_ghost_arrow_black_left, ksl::obj_ghost_arrow_black_right);
    f.Line(3);
    ksl::With(f, ksl::obj_bonus, [&] {
        if (CInstance* ghost = ksl::Create(ksl::X(f.self), ksl::Y(f.self), ksl::obj_ghost_bonus))
            ksl::Set(ksl::Var(ghost, I::bonus_value), f.Self(I::bonus_value));
    });
    f.Line(4);
    ksl::With(f, ksl::obj_powerbonus, [&] { ksl::Create(ksl::X(f.self), ksl::Y(f.self), ksl::obj_ghost_powerbonus); });
}

void script_ai_ghosts_destroy(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kGhostsDestroy, self, other);
    f.Line(1);
    for (int32_t object : {ksl::obj_ghost_arrow_right, ksl::obj_ghost_arrow_left, ksl::obj_ghost_arrow_black_right,
                           ksl::obj_ghost_arrow_black_left, ksl::obj_ghost_bonus, ksl::obj_ghost_powerbonus})
        ksl::With(f, object, [&] { ksl::Destroy(f.self); });
}

std::span<const Binding> CpuTurnBindings() {
    static const Binding bindings[] = {
        Script(kInit, script_cpu_ai_init),
        Script(kThink, script_cpu_ai),
        Script(kFinish, script_cpu_ai_finish),
        Script(kSelect, script_cpu_ball_select),
        Script(kPower, script_cpu_powerbonus_activate),
        Script(kGhostsCreate, script_ai_ghosts_create),
        Script(kGhostsDestroy, script_ai_ghosts_destroy),
    };
    return bindings;
}

}  // namespace game
