// The board's cells: 30 columns and 17 rows of 56 pixels from the corner (224, 112). Five scripts
// convert between positions and cells; script_game_leave_clean tidies up whenever a match is left.
#include "core/TypedValue_Convert.h"
#include "core/ValueOperators.h"
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"

namespace game {

namespace {
constinit ksl::Code kCheckRow{"ksl_Script_script_check_row"};
constinit ksl::Code kCheckColumn{"ksl_Script_script_check_column"};
constinit ksl::Code kAiCheckRow{"ksl_Script_script_ai_check_row"};
constinit ksl::Code kGetRowY{"ksl_Script_script_get_row_y"};
constinit ksl::Code kGetColumnX{"ksl_Script_script_get_column_x"};
constinit ksl::Code kLeaveClean{"ksl_Script_script_game_leave_clean"};

using ksl::Fn;
using ksl::G;
using ksl::V;

// The cell of a position along one axis: `div` of the runtime, both operands whole numbers
// truncated toward zero, so a position up to one cell before the edge still gives cell 0.
double CellOf(const TypedValue& position, int32_t edge) {
    TypedValue offset = TypedValue_Undefined();
    TypedValue_SubInt(offset, position, edge);
    const int64_t whole = TypedValue_ToInt64(offset);
    TypedValue_Release(offset);
    return static_cast<double>(whole / 56);
}

// The centre of a cell along one axis: edge + (cell + 1) x 56 - 28, computed with the cell as given.
double CentreOf(int32_t argumentCount, TypedValue** arguments, int32_t edge) {
    const ksl::Value cell = ksl::Argument(argumentCount, arguments, 0);
    TypedValue next = TypedValue_Undefined();
    TypedValue_AddInt(next, cell.v, 1);  // a text argument stops here with the runtime's error
    const double centre = edge + ksl::Real(next) * 56 - 28;
    TypedValue_Release(next);
    return centre;
}

}  // namespace

void script_check_row(CInstance* self, CInstance* other, TypedValue* result, int32_t, TypedValue**) {
    ksl::Frame f(kCheckRow, self, other);
    f.Line(1);
    ksl::Set(*result, CellOf(f.Get(V::y).v, 112));
}

void script_check_column(CInstance* self, CInstance* other, TypedValue* result, int32_t, TypedValue**) {
    ksl::Frame f(kCheckColumn, self, other);
    f.Line(1);
    ksl::Set(*result, CellOf(f.Get(V::x).v, 224));
}

void script_ai_check_row(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args) {
    ksl::Frame f(kAiCheckRow, self, other);
    f.Line(1);
    ksl::Set(*result, CellOf(ksl::Argument(argc, args, 0).v, 112));
}

void script_get_row_y(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args) {
    ksl::Frame f(kGetRowY, self, other);
    f.Line(1);
    ksl::Set(*result, CentreOf(argc, args, 112));
}

void script_get_column_x(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args) {
    ksl::Frame f(kGetColumnX, self, other);
    f.Line(1);
    ksl::Set(*result, CentreOf(argc, args, 224));
}

void script_game_leave_clean(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kLeaveClean, self, other);
    f.Line(1);
    f.Call(ScriptByName("script_particles_clean_screen"));
    f.Line(2);
    f.Call(ScriptByName("script_destroy_touch_buttons"));
    f.Line(3);
    f.Call(ScriptByName("script_free_game_surfaces"));
    f.Line(4);
    f.Call(Fn::part_system_automatic_draw, {ksl::Value::Of(f.Global(G::ps_mega)), 1});
    f.Line(5);
    f.Call(Fn::application_surface_draw_enable, {1});
}

std::span<const Binding> BoardGeometryBindings() {
    static const Binding bindings[] = {
        Script(kCheckRow, script_check_row),       Script(kCheckColumn, script_check_column),
        Script(kAiCheckRow, script_ai_check_row),  Script(kGetRowY, script_get_row_y),
        Script(kGetColumnX, script_get_column_x),  Script(kLeaveClean, script_game_leave_clean),
    };
    return bindings;
}

}  // namespace game
