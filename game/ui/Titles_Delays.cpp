// Titles and delays: the match controller never waits by itself. It parks the match in a title
// state (a caption the HUD draws) or a delay status for a time, and its alarm 1 event puts the
// stored next state in place. These scripts run with the controller as self.
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kTitle{"ksl_Script_script_create_title"};
constinit ksl::Code kDelay{"ksl_Script_script_create_delay"};
constinit ksl::Code kAnykey{"ksl_Script_script_create_title_anykey"};
constinit ksl::Code kGameover{"ksl_Script_script_create_title_gameover"};

using ksl::G;
using ksl::I;
using ksl::V;

// room_speed x seconds / delta steps; the alarm rounds it as every alarm assignment does.
void ArmWait(ksl::Frame& f, const ksl::Value& seconds) {
    const double steps = f.Get(V::room_speed).Real() * seconds.Real() / ksl::Real(f.Global(G::delta));
    f.Set(V::alarm, steps, 1);
}

void ShowTitle(ksl::Frame& f, const ksl::Value& type) {
    ksl::Set(f.Global(G::title_show_type), type);
    ksl::Set(f.Global(G::title_show), 1);
    ksl::Set(f.Global(G::game_status), type);
}

}  // namespace

void script_create_title(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kTitle, self, other);
    f.Line(1);
    ShowTitle(f, ksl::Argument(argc, args, 0));
    f.Line(4);
    ksl::Set(f.Global(G::game_status_next), ksl::Argument(argc, args, 1));
    f.Line(5);
    ArmWait(f, ksl::Argument(argc, args, 2));
}

void script_create_delay(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kDelay, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::game_status), ksl::Argument(argc, args, 0));
    f.Line(2);
    ksl::Set(f.Global(G::game_status_next), ksl::Argument(argc, args, 1));
    f.Line(3);
    ArmWait(f, ksl::Argument(argc, args, 2));
}

void script_create_title_anykey(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kAnykey, self, other);
    f.Line(1);
    ShowTitle(f, ksl::Argument(argc, args, 0));
    f.Line(4);
    ksl::Set(f.Global(G::game_status_next), ksl::Argument(argc, args, 1));
    f.Line(5);
    ksl::Set(f.Self(I::anykey_title), 1);
}

void script_create_title_gameover(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kGameover, self, other);
    f.Line(1);
    ShowTitle(f, ksl::Argument(argc, args, 0));
    f.Line(4);
    ksl::Set(f.Self(I::anykey_title), 0);
}

std::span<const Binding> TitleBindings() {
    static const Binding bindings[] = {
        Script(kTitle, script_create_title),
        Script(kDelay, script_create_delay),
        Script(kAnykey, script_create_title_anykey),
        Script(kGameover, script_create_title_gameover),
    };
    return bindings;
}

}  // namespace game
