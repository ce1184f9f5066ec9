// script_set_language: reads lang.data (the save area first, then the program's folder), decodes it
// (Base64 of a JSON object with the members "English" and "Russian", each mapping text keys to
// texts) and makes the map of the chosen language current in lang_ds_map.
//
// A missing or damaged file does not stop the game: it says so on the debug console and the game
// goes on with empty language maps (every text looks up as undefined). A file without a "Russian"
// member gives the English texts when Russian is chosen.
#include <string>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"

namespace game {

namespace {
constinit ksl::Code kFrame{"ksl_Script_script_set_language"};
constexpr double kDsTypeMap = 1;
constexpr const char kEmptyTexts[] = R"({"English":{},"Russian":{}})";

using ksl::Fn;
using ksl::G;

// The language map stored under `member`, or undefined when the member is missing or not a map.
ksl::Value LanguageMap(ksl::Frame& f, const ksl::Value& decoded, const char* member) {
    ksl::Value map = f.Call(Fn::ds_map_find_value, {decoded, member});
    if (map.IsUndefined() || map.IsText()) return ksl::Value();
    if (map.Real() == decoded.Real() || f.Call(Fn::ds_exists, {map, kDsTypeMap}).Real() < 0.5) return ksl::Value();
    return map;
}

}  // namespace

void script_set_language(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFrame, self, other);

    f.Line(1);
    const ksl::Value file = f.Call(Fn::file_text_open_read, {"lang.data"});
    ksl::Value decoded = -1.0;
    if (file.Real() < 0) {
        f.Call(Fn::show_debug_message, {"lang.data is missing (looked in the save area and beside the game): "
                                        "the game runs without its texts"});
    } else {
        f.Line(2);
        std::string text;
        f.Line(3);
        while (f.Call(Fn::file_text_eof, {file}).Real() < 0.5) {
            text += f.Call(Fn::file_text_read_string, {file}).Text();
            f.Call(Fn::file_text_readln, {file});
        }
        f.Line(4);
        f.Call(Fn::file_text_close, {file});
        f.Line(5);
        const ksl::Value json = f.Call(Fn::base64_decode, {text});
        if (json.IsText()) decoded = f.Call(Fn::json_decode, {json});
        if (decoded.IsUndefined() || decoded.Real() < 0) {
            f.Call(Fn::show_debug_message,
                   {"lang.data is damaged (not Base64 of a JSON object): the game runs without its texts"});
            decoded = -1.0;
        } else if (LanguageMap(f, decoded, "English").IsUndefined()) {
            f.Call(Fn::show_debug_message, {"lang.data is damaged (no \"English\" texts): the game runs without its texts"});
            f.Call(Fn::ds_map_destroy, {decoded});
            decoded = -1.0;
        }
    }
    if (decoded.Real() < 0) decoded = f.Call(Fn::json_decode, {kEmptyTexts});
    ksl::Set(f.Global(G::langDecoded), decoded);

    f.Line(6);
    ksl::Set(f.Global(G::lang_ds_map), LanguageMap(f, decoded, "English"));
    f.Line(7);
    if (ksl::Equal(f.Global(G::language), "ru")) {
        const ksl::Value russian = LanguageMap(f, decoded, "Russian");
        if (russian.IsUndefined())
            f.Call(Fn::show_debug_message, {"lang.data has no \"Russian\" texts: the English texts are shown"});
        else
            ksl::Set(f.Global(G::lang_ds_map), russian);
    }
}

std::span<const Binding> LanguageFileBindings() {
    static const Binding bindings[] = {Script(kFrame, script_set_language)};
    return bindings;
}

}  // namespace game
