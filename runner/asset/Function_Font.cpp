// The font_* built-ins of the resource group: queries of the font table and
// the fonts added, replaced and deleted at run time.
#include "asset/Function_Font.h"

#include "asset/Font_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Error.h"
#include "core/Function.h"

namespace {

// The callers carry on after a report, so each of them still has to set its result and return
// where it means to stop.
void Report(const char* message) { Error_Report(message, false); }

// The makers and changers below hand their text on through this, so a null from the argument
// reader reaches the font table as an empty string and does not stop the built-in.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

BUILTIN_DEFINITION(font_exists) { Builtin_SetReal(result, Font_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0); }
BUILTIN_DEFINITION(font_get_name) { TypedValue_SetString(result, Font_Name(QBGetInt32(args, 0))); }
// The queries from here to font_get_last share one pattern: look the font up and, when the lookup
// gives null, answer a fallback without a report. The fallback is empty text here, 0 for size,
// bold and italic, and -1 for first and last.
BUILTIN_DEFINITION(font_get_fontname) {
    const CFontKS* font = Font_Data(QBGetInt32(args, 0));
    TypedValue_SetString(result, font != nullptr ? font->GetFontName() : "");
}
BUILTIN_DEFINITION(font_get_size) {
    const CFontKS* font = Font_Data(QBGetInt32(args, 0));
    Builtin_SetReal(result, font != nullptr ? font->GetSize() : 0);
}
BUILTIN_DEFINITION(font_get_bold) {
    const CFontKS* font = Font_Data(QBGetInt32(args, 0));
    // A missing font and one that is not bold both answer 0, so a script that must tell them apart
    // asks font_exists first.
    Builtin_SetReal(result, font != nullptr && font->GetBold() ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(font_get_italic) {
    const CFontKS* font = Font_Data(QBGetInt32(args, 0));
    Builtin_SetReal(result, font != nullptr && font->GetItalic() ? 1.0 : 0.0);
}
BUILTIN_DEFINITION(font_get_first) {
    const CFontKS* font = Font_Data(QBGetInt32(args, 0));
    Builtin_SetReal(result, font != nullptr ? font->GetFirst() : -1);
}
BUILTIN_DEFINITION(font_get_last) {
    const CFontKS* font = Font_Data(QBGetInt32(args, 0));
    Builtin_SetReal(result, font != nullptr ? font->GetLast() : -1);
}

// The numbers are passed on as given, with no range check at this level, and the answer is
// whatever Font_Add returns.
BUILTIN_DEFINITION(font_add) {
    const char* file = TextOrEmpty(QBGetString(args, 0));
    const int32_t size = QBGetInt32(args, 1);
    const bool bold = QBGetBool(args, 2), italic = QBGetBool(args, 3);
    Builtin_SetReal(result, Font_Add(file, size, bold, italic, QBGetInt32(args, 4), QBGetInt32(args, 5)));
}

// A font from a missing sprite is reported and answers -1.
bool SpriteMissing(int32_t sprite, TypedValue& result) {
    // The result is untouched when this returns false, so the caller must set it. On true the
    // answer is already in place and the caller must return at once.
    if (Sprite_Exists(sprite)) return false;
    Report("Trying to create font from non-existing sprite.");
    Builtin_SetReal(result, -1);
    return true;
}

BUILTIN_DEFINITION(font_add_sprite) {
    const int32_t sprite = QBGetInt32(args, 0);
    if (SpriteMissing(sprite, result)) return;
    Builtin_SetReal(result, Font_AddSprite(sprite, QBGetInt32(args, 1), QBGetBool(args, 2), QBGetInt32(args, 3)));
}

// Differs from font_add_sprite in argument 1, which is read as text here and as a number there.
BUILTIN_DEFINITION(font_add_sprite_ext) {
    const int32_t sprite = QBGetInt32(args, 0);
    if (SpriteMissing(sprite, result)) return;
    const char* characters = TextOrEmpty(QBGetString(args, 1));
    Builtin_SetReal(result, Font_AddSpriteExt(sprite, characters, QBGetBool(args, 2), QBGetInt32(args, 3)));
}

// The font index comes first, so the arguments of font_add sit one place higher here: the file is
// argument 1 and the last number argument 6. A missing font answers 0, where the sprite makers
// above answer -1 for a missing sprite.
BUILTIN_DEFINITION(font_replace) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Font_Exists(index)) {
        Report("Trying to replace non-existing font.");
        Builtin_SetReal(result, 0);
        return;
    }
    const char* file = TextOrEmpty(QBGetString(args, 1));
    const bool done = Font_Replace(index, file, QBGetInt32(args, 2), QBGetBool(args, 3), QBGetBool(args, 4),
                                   QBGetInt32(args, 5), QBGetInt32(args, 6));
    Builtin_SetReal(result, done ? 1.0 : 0.0);
}

// The font may be missing (reported, then the slot is filled when it is in
// the table); a missing sprite stops here.
bool CheckSpriteReplace(int32_t index, int32_t sprite, TypedValue& result) {
    // There is no return here: with both the font and the sprite missing, one call gives two
    // reports.
    if (!Font_Exists(index)) Report("Trying to replace non-existing font.");
    if (!Sprite_Exists(sprite)) {
        Report("Trying to replace font from non-existing sprite.");
        Builtin_SetReal(result, 0);
        return false;
    }
    // True promises an existing sprite but not an existing font, so the replace call that follows
    // must cope with an unknown index and says by its return value whether it worked.
    return true;
}

BUILTIN_DEFINITION(font_replace_sprite) {
    const int32_t index = QBGetInt32(args, 0), sprite = QBGetInt32(args, 1);
    if (!CheckSpriteReplace(index, sprite, result)) return;
    const bool done = Font_ReplaceSprite(index, sprite, QBGetInt32(args, 2), QBGetBool(args, 3), QBGetInt32(args, 4));
    Builtin_SetReal(result, done ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(font_replace_sprite_ext) {
    const int32_t index = QBGetInt32(args, 0), sprite = QBGetInt32(args, 1);
    if (!CheckSpriteReplace(index, sprite, result)) return;
    const char* characters = TextOrEmpty(QBGetString(args, 2));
    const bool done = Font_ReplaceSpriteExt(index, sprite, characters, QBGetBool(args, 3), QBGetInt32(args, 4));
    Builtin_SetReal(result, done ? 1.0 : 0.0);
}

// Both a missing font and a refused delete answer 0; the report tells them apart.
BUILTIN_DEFINITION(font_delete) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Font_Exists(index)) {
        Report("Trying to delete non-existing font.");
        Builtin_SetReal(result, 0);
        return;
    }
    Builtin_SetReal(result, Font_Delete(index) ? 1.0 : 0.0);
}

}  // namespace

// The number after each function is its argument count and has to cover the highest argument it
// reads: font_replace reads up to argument 6, so its row says 7. Two script names may share one
// function, as font_name and font_get_name do.
void InitFontFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"font_name", F_font_get_name, 1, 0, READS_ONLY},
        {"font_exists", F_font_exists, 1, 0, READS_ONLY},
        {"font_get_name", F_font_get_name, 1, 0, READS_ONLY},
        {"font_get_fontname", F_font_get_fontname, 1, 0, READS_ONLY},
        {"font_get_size", F_font_get_size, 1, 0, READS_ONLY},
        {"font_get_bold", F_font_get_bold, 1, 0, READS_ONLY},
        {"font_get_italic", F_font_get_italic, 1, 0, READS_ONLY},
        {"font_get_first", F_font_get_first, 1, 0, READS_ONLY},
        {"font_get_last", F_font_get_last, 1, 0, READS_ONLY},
        {"font_add", F_font_add, 6, 1},
        {"font_replace", F_font_replace, 7, 1},
        {"font_add_sprite", F_font_add_sprite, 4, 1},
        {"font_add_sprite_ext", F_font_add_sprite_ext, 4, 1},
        {"font_replace_sprite", F_font_replace_sprite, 5, 1},
        {"font_replace_sprite_ext", F_font_replace_sprite_ext, 5, 1},
        {"font_delete", F_font_delete, 1, 1},
    };
    Function_AddTable(kRows);
}
