// The text built-ins: choosing the font and alignments, measuring strings and
// drawing text plain, wrapped, transformed and with corner colours. The
// drawing forms take a value of any kind as the text.
#include "core/Function.h"
#include "core/TypedValue_Convert.h"
#include "draw/Draw_State.h"
#include "draw/Graphics_Text.h"

namespace {

// The text of any value, in a buffer freed when this goes out of scope.
class ValueText {
public:
    // Explicit, so a TypedValue does not turn into a ValueText unnoticed in a call.
    explicit ValueText(const TypedValue& value) {
        TextBuffer_Init(buffer_, 1024);
        TypedValue_ToText(buffer_, value);
    }
    // Pairs with the TextBuffer_Init in the constructor, so each drawing built-in releases its
    // text on return without a call of its own.
    ~ValueText() { TextBuffer_Free(buffer_); }
    // A copy would hold the same buffer, and both destructors would free it.
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;
    // The pointer belongs to this object and is valid only while it lives. That is why the
    // built-ins below keep a named local until the drawing call is over.
    const char* Get() const { return buffer_.start; }

private:
    TextBuffer buffer_{};
};

// The sign is dropped but the bits stay, so -1 gives 0xFFFFFFFF.
uint32_t Colour(TypedValue* args, int index) { return static_cast<uint32_t>(QBGetInt32(args, index)); }

// Font and alignment are set ahead of time: the measuring and drawing calls below take neither as
// an argument, so the order of the calls matters.
BUILTIN_DEFINITION(draw_set_font) { Text_SetFont(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(draw_set_halign) { Text_SetHalign(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(draw_set_valign) { Text_SetValign(QBGetInt32(args, 0)); }

// The two -1 values fill the places that string_width_ext takes from arguments 1 and 2. The plain
// drawing forms below do the same for their arguments 3 and 4.
BUILTIN_DEFINITION(string_width) { Builtin_SetReal(result, Text_StringWidth(QBGetString(args, 0), -1, -1)); }
BUILTIN_DEFINITION(string_height) { Builtin_SetReal(result, Text_StringHeight(QBGetString(args, 0), -1, -1)); }
BUILTIN_DEFINITION(string_width_ext) {
    const char* text = QBGetString(args, 0);
    Builtin_SetReal(result, Text_StringWidth(text, QBGetInt32(args, 1), QBGetInt32(args, 2)));
}
BUILTIN_DEFINITION(string_height_ext) {
    const char* text = QBGetString(args, 0);
    Builtin_SetReal(result, Text_StringHeight(text, QBGetInt32(args, 1), QBGetInt32(args, 2)));
}

BUILTIN_DEFINITION(draw_text) {
    // The text is argument 2, after the position, and is converted from whatever kind of value was
    // passed.
    ValueText text(args[2]);
    Text_Draw(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), -1, -1);
}
BUILTIN_DEFINITION(draw_text_ext) {
    ValueText text(args[2]);
    Text_Draw(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), QBGetInt32(args, 3), QBGetInt32(args, 4));
}
BUILTIN_DEFINITION(draw_text_transformed) {
    ValueText text(args[2]);
    Text_DrawTransformed(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), -1, -1, QBGetFloat(args, 3),
                         QBGetFloat(args, 4), QBGetFloat(args, 5));
}
// The two integers come right after the text, so the three floats that draw_text_transformed reads
// from 3 to 5 move to 5 to 7.
BUILTIN_DEFINITION(draw_text_ext_transformed) {
    ValueText text(args[2]);
    Text_DrawTransformed(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), QBGetInt32(args, 3),
                         QBGetInt32(args, 4), QBGetFloat(args, 5), QBGetFloat(args, 6), QBGetFloat(args, 7));
}
// Four colours follow the text in arguments 3 to 6, with one float last; the ext form moves them
// all up by two.
BUILTIN_DEFINITION(draw_text_colour) {
    ValueText text(args[2]);
    Text_DrawColour(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), -1, -1, Colour(args, 3), Colour(args, 4),
                    Colour(args, 5), Colour(args, 6), QBGetFloat(args, 7));
}
BUILTIN_DEFINITION(draw_text_ext_colour) {
    ValueText text(args[2]);
    Text_DrawColour(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), QBGetInt32(args, 3), QBGetInt32(args, 4),
                    Colour(args, 5), Colour(args, 6), Colour(args, 7), Colour(args, 8), QBGetFloat(args, 9));
}
BUILTIN_DEFINITION(draw_text_transformed_colour) {
    ValueText text(args[2]);
    Text_DrawTransformedColour(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), -1, -1, QBGetFloat(args, 3),
                               QBGetFloat(args, 4), QBGetFloat(args, 5), Colour(args, 6), Colour(args, 7),
                               Colour(args, 8), Colour(args, 9), QBGetFloat(args, 10));
}
// The longest form: position and text in 0 to 2, two integers in 3 and 4, three floats in 5 to 7,
// four colours in 8 to 11 and a last float in 12. Without the two integers the same order gives
// the 11 arguments of draw_text_transformed_colour.
BUILTIN_DEFINITION(draw_text_ext_transformed_colour) {
    ValueText text(args[2]);
    Text_DrawTransformedColour(QBGetFloat(args, 0), QBGetFloat(args, 1), text.Get(), QBGetInt32(args, 3),
                               QBGetInt32(args, 4), QBGetFloat(args, 5), QBGetFloat(args, 6), QBGetFloat(args, 7),
                               Colour(args, 8), Colour(args, 9), Colour(args, 10), Colour(args, 11),
                               QBGetFloat(args, 12));
}

}  // namespace

void InitTextFunctions() {
    // The colour and color spellings share one function, so a changed argument count has to be
    // changed in both rows.
    static constexpr BuiltinRow kRows[] = {
        {"draw_set_font", F_draw_set_font, 1, 0},
        {"draw_set_halign", F_draw_set_halign, 1, 0},
        {"draw_set_valign", F_draw_set_valign, 1, 0},
        {"string_width", F_string_width, 1, 0},
        {"string_height", F_string_height, 1, 0},
        {"string_width_ext", F_string_width_ext, 3, 0},
        {"string_height_ext", F_string_height_ext, 3, 0},
        {"draw_text", F_draw_text, 3, 0},
        {"draw_text_ext", F_draw_text_ext, 5, 0},
        {"draw_text_transformed", F_draw_text_transformed, 6, 0},
        {"draw_text_ext_transformed", F_draw_text_ext_transformed, 8, 0},
        {"draw_text_colour", F_draw_text_colour, 8, 0},
        {"draw_text_color", F_draw_text_colour, 8, 0},
        {"draw_text_ext_colour", F_draw_text_ext_colour, 10, 0},
        {"draw_text_ext_color", F_draw_text_ext_colour, 10, 0},
        {"draw_text_transformed_colour", F_draw_text_transformed_colour, 11, 0},
        {"draw_text_transformed_color", F_draw_text_transformed_colour, 11, 0},
        {"draw_text_ext_transformed_colour", F_draw_text_ext_transformed_colour, 13, 0},
        {"draw_text_ext_transformed_color", F_draw_text_ext_transformed_colour, 13, 0},
    };
    // The table is static, so its rows remain valid after this function has returned.
    Function_AddTable(kRows);
}
