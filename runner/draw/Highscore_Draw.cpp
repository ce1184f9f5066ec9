/*
 * Draws each laid-out score row through the text layer, the name from a left position and the
 * value measured first so it can end at a right edge.
 */
#include "draw/Highscore_Draw.h"

#include "core/Function.h"
#include "draw/Graphics_Text.h"
#include "world/Run_Score.h"

void Highscore_Draw(float x1, float y1, float x2, float y2) {
    const HighscoreLayout layout = Highscore_Layout(x1, y1, x2, y2);
    for (const HighscoreRow& row : layout.rows) {
        Text_Draw(layout.nameX, row.y, row.name, -1, -1);
        // With a right edge of 300 and a width of 40 the value is drawn at 260, before the current
        // alignment shifts it.
        const float width = static_cast<float>(Text_StringWidth(row.value, -1, -1));
        Text_Draw(layout.valueRight - width, row.y, row.value, -1, -1);
    }
}

namespace {

BUILTIN_DEFINITION(draw_highscore) {
    Highscore_Draw(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3));
}

}  // namespace

void InitHighscoreDrawFunctions() {
    static constexpr BuiltinFill kFills[] = {
        {"draw_highscore", F_draw_highscore},
    };
    Function_ReplaceTable(kFills);
}
