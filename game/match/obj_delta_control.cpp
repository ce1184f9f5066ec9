// obj_delta_control: keeps the frame-time factor `delta` by which the game scales its timings. Each
// begin step measures the step's time against a sixtieth of a second; `delta` is the smallest of
// the last four measurements, kept within 1..2, so one slow step never makes the game jump. Every
// room starts again from 1.
#include <algorithm>

#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_delta_control_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_delta_control_Alarm_0"};
constinit ksl::Code kBeginStep{"ksl_Object_obj_delta_control_Step_1"};
constinit ksl::Code kRoomStart{"ksl_Object_obj_delta_control_Other_4"};

using ksl::G;
using ksl::I;
using ksl::V;

// 60 / 1,000,000: microseconds to sixtieths of a second.
constexpr double kMicrosToFactor = 0.00006;
constexpr double kLowest = 1, kHighest = 2;

void ResetHistory(ksl::Frame& f) {
    for (I slot : {I::delta_real, I::delta_prev, I::delta_prev2, I::delta_prev3}) ksl::Set(f.Self(slot), 1);
    ksl::Set(f.Global(G::delta), 1);
}

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ResetHistory(f);
}

void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::delta), 1);
}

void BeginStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kBeginStep, self, other);
    f.Line(1);
    const double measured = f.Get(V::delta_time).Real() * kMicrosToFactor;
    ksl::Set(f.Self(I::delta_real), measured);
    f.Line(2);
    const double fastest = std::min({ksl::Real(f.Self(I::delta_prev)), ksl::Real(f.Self(I::delta_prev2)),
                                     ksl::Real(f.Self(I::delta_prev3)), measured, kHighest});
    ksl::Set(f.Global(G::delta), std::max(kLowest, fastest));
    f.Line(3);
    ksl::Set(f.Self(I::delta_prev3), f.Self(I::delta_prev2));
    ksl::Set(f.Self(I::delta_prev2), f.Self(I::delta_prev));
    ksl::Set(f.Self(I::delta_prev), measured);
}

void RoomStart(CInstance* self, CInstance* other) {
    ksl::Frame f(kRoomStart, self, other);
    f.Line(1);
    ResetHistory(f);
    f.Line(2);
    f.Set(V::alarm, 1, 0);
}

}  // namespace

std::span<const Binding> DeltaControlBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kAlarm0, Alarm0),
                                       Handler(kBeginStep, BeginStep), Handler(kRoomStart, RoomStart)};
    return bindings;
}

}  // namespace game
