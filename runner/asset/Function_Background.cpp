/*
 * Implements the background built-ins that scripts call. Each handler reads its arguments by
 * position, passes the work to the background table or to a CBackground, and writes a number or
 * string into result where it has one to give. The create handlers share one order: add an empty
 * background, store its index as the result, then fill it. InitBackgroundFunctions at the end ties
 * script names to handlers, and a handler cannot be called by name until it has run.
 */
#include "asset/Function_Background.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "asset/Background_Main.h"
#include "asset/Function_AssetArgs.h"
#include "gfx/Surface_Main.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "data/File_Area.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"

namespace {

void Report(const char* text) { Error_Report(text, false); }

// Null when the index names no background, so callers test the pointer before using it.
CBackground* Arg(TypedValue* args, int i) { return Background_Data(QBGetInt32(args, i)); }

// Puts the missing-background answer, -1, in one place. A flag query can therefore give three
// results: 1, 0, or -1 for no such background.
template <typename F>
void Query(TypedValue& result, TypedValue* args, F field) {
    const CBackground* b = Arg(args, 0);
    Builtin_SetReal(result, b == nullptr ? -1.0 : double(field(*b)));
}

// The expression is the body of a lambda whose parameter is b, so it must be written in terms of
// b. Each use defines one handler, which the table below lists with the prefix F_.
#define BACKGROUND_QUERY(builtin, expression) \
    BUILTIN_DEFINITION(builtin) { Query(result, args, [](const CBackground& b) { return expression; }); }

BACKGROUND_QUERY(background_get_width, b.width)
BACKGROUND_QUERY(background_get_height, b.height)
BACKGROUND_QUERY(background_get_transparent, b.transparent ? 1 : 0)
BACKGROUND_QUERY(background_get_smooth, b.smooth ? 1 : 0)
BACKGROUND_QUERY(background_get_preload, b.preload ? 1 : 0)

BUILTIN_DEFINITION(background_exists) {
    Builtin_SetReal(result, Background_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(background_name) {
    // Whatever result held is released before the string takes its place.
    TypedValue_Free(result);
    TypedValue_SetString(result, Background_Name(QBGetInt32(args, 0)));
}

BUILTIN_DEFINITION(background_add) {
    const bool removeBackground = QBGetBool(args, 1);
    Builtin_SetReal(result, Background_Add(QBGetString(args, 0), removeBackground, QBGetBool(args, 2), true));
}

BUILTIN_DEFINITION(background_replace) {
    const int32_t index = QBGetInt32(args, 0);
    // Checked before the file name is read, so a missing index is reported and gives 0, the same
    // number as a replacement that failed.
    if (!Background_Exists(index)) {
        Report("Trying to replace non-existing background.");
        return Builtin_SetReal(result, 0);
    }
    Builtin_SetReal(result, Background_Replace(index, QBGetString(args, 1), QBGetBool(args, 2), QBGetBool(args, 3), true)
                                ? 1
                                : 0);
}

BUILTIN_DEFINITION(background_create_colour) {
    // The slot has to exist before it can be filled: Background_Data is used on the new index
    // without a null test, here and in the other create handlers.
    const int32_t index = Background_AddEmpty();
    Builtin_SetReal(result, index);
    Background_Data(index)->CreateColour(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetUint32(args, 2), true);
}

BUILTIN_DEFINITION(background_create_gradient) {
    const int32_t index = Background_AddEmpty();
    Builtin_SetReal(result, index);
    Background_Data(index)->CreateGradient(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetUint32(args, 2),
                                           QBGetUint32(args, 3), QBGetInt32(args, 4), true);
}

BUILTIN_DEFINITION(background_create_from_screen) {
    const int32_t index = Background_AddEmpty();
    // Set before the screen is read, so the script gets an index even when the read fails; the
    // background then stays empty in the table.
    Builtin_SetReal(result, index);
    // The bitmap is freed when the handler returns, so CreateFromSurface is only lent it.
    std::unique_ptr<TBitmap> bitmap(
        Display_ReadScreenBitmap(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3)));
    // A bitmap needs at least one pixel each way; a region that came back empty ends here.
    if (bitmap == nullptr || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1) return;
    const bool removeBackground = QBGetInt32(args, 4) > 0;
    Background_Data(index)->CreateFromSurface(bitmap.get(), removeBackground, QBGetInt32(args, 5) > 0, false,
                                              !removeBackground);
}

BUILTIN_DEFINITION(background_create_from_surface) {
    const int32_t index = Background_AddEmpty();
    Builtin_SetReal(result, index);
    // The surface takes argument 0 and pushes the rest up by one against
    // background_create_from_screen, so the two flags are arguments 5 and 6 instead of 4 and 5.
    std::unique_ptr<TBitmap> bitmap(Surface_ReadBitmap(QBGetInt32(args, 0), QBGetInt32(args, 1),
                                                       QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4)));
    if (bitmap == nullptr || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1) return;
    const bool removeBackground = QBGetBool(args, 5);
    Background_Data(index)->CreateFromSurface(bitmap.get(), removeBackground, QBGetBool(args, 6), true,
                                              !removeBackground);
}

BUILTIN_DEFINITION(background_delete) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to delete non-existing background.");
        return Builtin_SetReal(result, 0);
    }
    Builtin_SetReal(result, Background_Delete(index) ? 1 : 0);
}

BUILTIN_DEFINITION(background_duplicate) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to duplicate non-existing background.");
        // The result is an index here, not a success flag, so failure is -1 where deleting and
        // replacing give 0.
        return Builtin_SetReal(result, -1);
    }
    Builtin_SetReal(result, Background_Duplicate(index));
}

// Only failure is reported; result is left as the caller passed it.
BUILTIN_DEFINITION(background_assign) {
    if (!Background_Assign(QBGetInt32(args, 0), QBGetInt32(args, 1))) Report("Error assigning a background.");
}

// Does nothing, without a message, when either background is missing. The destination is changed
// in place and the source is only read.
BUILTIN_DEFINITION(background_set_alpha_from_background) {
    CBackground* destination = Arg(args, 0);
    const CBackground* source = Arg(args, 1);
    if (destination != nullptr && source != nullptr) destination->SetAlphaFromBackground(*source);
}

BUILTIN_DEFINITION(background_save) {
    const CBackground* b = Arg(args, 0);
    const char* file = QBGetString(args, 1);
    // A null file name gets the same report as a missing background. The later failures go to the
    // debug console instead, and no path sets result.
    if (b == nullptr || file == nullptr) return Report("Trying to save non-existing background bitmap.");
    if (b->bitmap == nullptr || !b->bitmap->IsValid())
        return dbg_csol->Output("background_save() failed - no bitmap data available\n");
    // The converted copy is owned here and freed on return. Its null test comes first in the
    // condition, so Pixels is not called on a failed conversion.
    std::unique_ptr<TBitmap> rgba(b->bitmap->ToTBitmap());
    if (rgba == nullptr || !PNG_SaveToSaveArea(file, rgba->Pixels(), b->bitmap->GetWidth(), b->bitmap->GetHeight()))
        dbg_csol->Output("background_save: cannot write \"%s\"\n", file);
}


// Textures are made with their pages, so making them resident has nothing
// left to do beyond finding the background.
void Prefetch(TypedValue& result, int32_t index, const char* builtin) {
    // The result ends as 0 whether or not the background is found; a missing one shows only as a
    // console line.
    Builtin_SetReal(result, -1);
    if (!Background_Exists(index)) dbg_csol->Output("%s: Background id %d not found\n", builtin, index);
    Builtin_SetReal(result, 0);
}

BUILTIN_DEFINITION(background_prefetch) { Prefetch(result, QBGetInt32(args, 0), "background_prefetch"); }

BUILTIN_DEFINITION(background_prefetch_multi) {
    // This -1 stands only when the argument is not a usable array. Once a row is found the result
    // becomes 0, even if entries in it were skipped or missing.
    Builtin_SetReal(result, -1);
    const RefArrayRow* row = AssetArgs_IndexRow(args[0], "background_prefetch_multi");
    if (row == nullptr) return;
    for (int32_t i = 0; i < row->length; ++i) {
        // The kind must be checked before real is read. A wrong entry is logged and skipped, and
        // the ones after it are still looked at.
        if (row->items[i].Kind() != VALUE_REAL) {
            dbg_csol->Output("background_prefetch_multi: array entry %d has wrong type\n", i);
            continue;
        }
        // The fraction is cut off, so 3.9 looks up background 3.
        const int32_t index = int32_t(row->items[i].real);
        if (!Background_Exists(index))
            dbg_csol->Output("background_prefetch_multi: Background id %d not found\n", index);
    }
    Builtin_SetReal(result, 0);
}

}  // namespace

// Several names share a handler: both spellings of colour, the two name queries, and flush with
// prefetch. The first number must cover the highest argument a handler reads:
// background_create_from_surface reads up to args[6] and so lists 7. Raise it when a handler
// starts reading another argument. READS_ONLY stands on the lookups, which change no background.
void InitBackgroundFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"background_name", F_background_name, 1, 0, READS_ONLY},
        {"background_exists", F_background_exists, 1, 0, READS_ONLY},
        {"background_get_name", F_background_name, 1, 0, READS_ONLY},
        {"background_get_width", F_background_get_width, 1, 0, READS_ONLY},
        {"background_get_height", F_background_get_height, 1, 0, READS_ONLY},
        {"background_get_transparent", F_background_get_transparent, 1, 0, READS_ONLY},
        {"background_get_smooth", F_background_get_smooth, 1, 0, READS_ONLY},
        {"background_get_preload", F_background_get_preload, 1, 0, READS_ONLY},
        {"background_set_alpha_from_background", F_background_set_alpha_from_background, 2, 1},
        {"background_create_color", F_background_create_colour, 3, 1},
        {"background_create_colour", F_background_create_colour, 3, 1},
        {"background_replace", F_background_replace, 4, 1},
        {"background_create_from_screen", F_background_create_from_screen, 6, 1},
        {"background_create_from_surface", F_background_create_from_surface, 7, 1},
        {"background_create_gradient", F_background_create_gradient, 5, 1},
        {"background_add", F_background_add, 3, 1},
        {"background_add_background", AssetArgs_Unsupported, 1, 1},
        {"background_replace_background", AssetArgs_Unsupported, 2, 1},
        {"background_delete", F_background_delete, 1, 1},
        {"background_duplicate", F_background_duplicate, 1, 1},
        {"background_assign", F_background_assign, 2, 1},
        {"background_save", F_background_save, 2, 1},
        {"background_prefetch", F_background_prefetch, 1, 1},
        {"background_prefetch_multi", F_background_prefetch_multi, 1, 1},
        {"background_flush", F_background_prefetch, 1, 1},
        {"background_flush_multi", F_background_prefetch_multi, 1, 1},
    };
    Function_AddTable(kRows);
}
