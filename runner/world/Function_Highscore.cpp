// The high-score built-ins of the interaction group: the table's entries and
// the settings of its (unshown) window; the drawing layer fills in
// draw_highscore.
#include "core/Argument_Read.h"
#include "core/Function.h"
#include "input/IO_Main.h"
#include "world/RunState.h"
#include "world/Run_Score.h"

namespace {

BUILTIN_DEFINITION(highscore_show) { IO_Clear(); }

BUILTIN_DEFINITION(highscore_set_background) { g_HighscoreDisplay.background = QBGetInt32(args, 0); }

BUILTIN_DEFINITION(highscore_set_border) { g_HighscoreDisplay.border = QBGetBool(args, 0); }

BUILTIN_DEFINITION(highscore_set_font) {
    if (args[0].Kind() != VALUE_STRING) return;
    g_HighscoreDisplay.fontName = QBGetString(args, 0);
    g_HighscoreDisplay.fontSize = QBGetInt32(args, 1);
}

BUILTIN_DEFINITION(highscore_set_strings) {
    Highscore_SetStrings(QBGetString(args, 0), QBGetString(args, 1), QBGetString(args, 2));
}

BUILTIN_DEFINITION(highscore_set_colors) {
    g_HighscoreDisplay.backColour = QBGetInt32(args, 0);
    g_HighscoreDisplay.newColour = QBGetInt32(args, 1);
    g_HighscoreDisplay.otherColour = QBGetInt32(args, 2);
}

BUILTIN_DEFINITION(highscore_show_ext) {
    g_HighscoreDisplay.background = QBGetInt32(args, 1);
    g_HighscoreDisplay.border = QBGetBool(args, 2);
    g_HighscoreDisplay.newColour = QBGetInt32(args, 3);
    g_HighscoreDisplay.otherColour = QBGetInt32(args, 4);
    g_HighscoreDisplay.fontName = QBGetText(args, 5);
    g_HighscoreDisplay.fontSize = QBGetInt32(args, 6);
    IO_Clear();
}

BUILTIN_DEFINITION(highscore_clear) { HighscoreClear(); }

BUILTIN_DEFINITION(highscore_add) { HighscoreInsert(QBGetString(args, 0), QBGetInt32(args, 1)); }

BUILTIN_DEFINITION(highscore_add_current) {
    HighscoreInsert("DEFAULT", g_Score);
    IO_Clear();
}

// Places outside 1..10 read as an empty entry.
BUILTIN_DEFINITION(highscore_value) { Builtin_SetReal(result, Highscore_Value(QBGetInt32(args, 0))); }

BUILTIN_DEFINITION(highscore_name) {
    const char* name = Highscore_Name(QBGetInt32(args, 0));
    TypedValue_SetString(result, name != nullptr ? name : "");
}

}  // namespace

void InitHighscoreFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"highscore_show", F_highscore_show, 1, 0},
        {"highscore_set_background", F_highscore_set_background, 1, 0},
        {"highscore_set_border", F_highscore_set_border, 1, 0},
        {"highscore_set_font", F_highscore_set_font, 3, 0},
        {"highscore_set_strings", F_highscore_set_strings, 3, 0},
        {"highscore_set_colors", F_highscore_set_colors, 3, 0},
        {"highscore_show_ext", F_highscore_show_ext, 7, 0},
        {"highscore_clear", F_highscore_clear, 0, 0},
        {"highscore_add", F_highscore_add, 2, 0},
        {"highscore_add_current", F_highscore_add_current, 0, 0},
        {"highscore_value", F_highscore_value, 1, 0},
        {"highscore_name", F_highscore_name, 1, 0},
        {"draw_highscore", Builtin_Placeholder, 4, 0},  // filled in by the drawing layer
    };
    Function_AddTable(kRows);
}
