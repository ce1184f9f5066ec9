// The gpu_* built-ins: the cached render and sampler states read and written
// directly, the state stack, and the states as a ds_map.
#include <cstring>
#include <string>

#include "core/Argument_Read.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/TypedValue_Convert.h"
#include "data/DS_Map.h"
#include "gfx/Function_Matrix.h"
#include "gfx/GPUState.h"

namespace {

void GsReport(const std::string& text) { Error_Report(text.c_str(), false); }

// Ties a ds_map key to a render state. gpu_get_state and SetStateEntry both walk these rows, so a
// map written by the first can be read back by the second.
struct RenderKey {
    const char* key;
    int state;
    // Picks bit conversion over integer conversion. Without it a fog start of 1.0 would show up in
    // the map as 1065353216.
    bool real;  // a single-precision real kept in the entry
};
// Keys are matched whole and case-sensitively by SetStateEntry. A render state with no row here is
// neither written to a map nor restored from one.
const RenderKey kRenderKeys[] = {
    {"blendenable", RS_AlphaBlend, false},      {"ztestenable", RS_DepthTest, false},
    {"zfunc", RS_DepthFunc, false},             {"zwriteenable", RS_DepthWrite, false},
    {"fogenable", RS_Fog, false},               {"fogcolor", RS_FogColour, false},
    {"fogstart", RS_FogStart, true},            {"fogend", RS_FogEnd, true},
    {"cullmode", RS_CullMode, false},           {"srcblend", RS_SrcBlend, false},
    {"destblend", RS_DestBlend, false},         {"srcblendalpha", RS_AlphaSrcBlend, false},
    {"destblendalpha", RS_AlphaDestBlend, false}, {"sepalphaenable", RS_SeparateAlphaBlend, false},
    {"colorwriteenable", RS_ColourWriteMask, false}, {"alphatestenable", RS_AlphaTest, false},
    {"alphatestref", RS_AlphaRef, false},       {"alphatestfunc", RS_AlphaFunc, false},
};
// The position in this list is also passed as the sampler state number, so the order must agree
// with the SS_ values. Map keys add the stage to the prefix, as in "magfilter0".
const char* const kSamplerPrefixes[4] = {"magfilter", "minfilter", "addressu", "addressv"};

// State entries are 32-bit words, so a real is narrowed to single precision and its bits are
// stored: 1.0 becomes 0x3F800000. memcpy does this without breaking the aliasing rules.
uint32_t FloatBits(double d) {
    const float f = Real_ToFloat(d);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
// The inverse of FloatBits. A value such as 0.1 comes back with single-precision error, not as the
// double that was given.
float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t Render(int state) { return GPUState_GetRenderState(state); }
// The word goes to the cache as it is, so callers must already have turned reals into bits and
// signed numbers into unsigned ones.
void SetRender(int state, uint32_t value) { GPUState_SetRenderState(state, value); }

// n values given one by one or as one array of n; false after the report.
bool Values(int argc, TypedValue* args, int n, double* out, const std::string& countText,
            const std::string& arrayText) {
    // Callers ask for 2 or 4 values, so a single argument can't satisfy this test and is left for
    // the array branch.
    if (argc == n) {
        for (int i = 0; i < n; ++i) out[i] = QBGetReal(args, i);
        return true;
    }
    if (argc == 1 && args[0].Kind() == VALUE_ARRAY) {
        const RefArray* a = args[0].arr;
        // Only the first row is read and its length must match exactly: five entries are refused
        // where four are wanted, rather than cut.
        if (a == nullptr || a->rowCount < 1 || a->rows[0].length != n) {
            GsReport(arrayText);
            return false;
        }
        for (int i = 0; i < n; ++i) out[i] = QBGetReal(a->rows[0].items, i);
        return true;
    }
    // Reached by a wrong count and also by a single argument that isn't an array.
    GsReport(countText);
    return false;
}

void ResultValues(TypedValue& result, const double* values, int count) {
    // The old value is released before kind and arr are overwritten; afterwards the reference to
    // it would be lost.
    TypedValue_Release(result);
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    // Elements are set from the last index down, so the highest index is the first one the new
    // array receives.
    for (int i = count - 1; i >= 0; --i) TypedValue_SetArrayElement(result, TypedValue_FromReal(values[i]), i);
}

// ---- Setters --------------------------------------------------------------------

void SetSwitch(TypedValue& result, int argc, TypedValue* args, const char* name, int state, bool asBool) {
    // -1 is the answer whether the call succeeds or is refused, as in the other setters here, so a
    // script can't tell the two apart by the result.
    Builtin_SetReal(result, -1);
    if (argc != 1)
        return GsReport(std::string(name) + "() - wrong number of parameters (takes a single true\false parameter)");
    // With asBool the state becomes exactly 0 or 1. Otherwise the integer is stored whole, so 2
    // stays 2, though the flag getters still answer 1 for it.
    SetRender(state, asBool ? (QBGetBool(args, 0) ? 1u : 0u) : static_cast<uint32_t>(QBGetInt32(args, 0)));
}
// For states that take a number rather than a switch. There is no range check here, and the cast
// wraps negatives: -1 is stored as 4294967295.
void SetSingle(TypedValue& result, int argc, TypedValue* args, const char* name, int state) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return GsReport(std::string(name) + "() - should be passed a single parameter");
    SetRender(state, static_cast<uint32_t>(QBGetInt32(args, 0)));
}

BUILTIN_DEFINITION(gpu_set_blendenable) { SetSwitch(result, argc, args, "gpu_set_blendenable", RS_AlphaBlend, false); }
BUILTIN_DEFINITION(gpu_set_ztestenable) { SetSwitch(result, argc, args, "gpu_set_ztestenable", RS_DepthTest, false); }
BUILTIN_DEFINITION(gpu_set_zfunc) { SetSingle(result, argc, args, "gpu_set_zfunc", RS_DepthFunc); }
BUILTIN_DEFINITION(gpu_set_zwriteenable) { SetSwitch(result, argc, args, "gpu_set_zwriteenable", RS_DepthWrite, true); }
BUILTIN_DEFINITION(gpu_set_cullmode) { SetSingle(result, argc, args, "gpu_set_cullmode", RS_CullMode); }
BUILTIN_DEFINITION(gpu_set_alphatestenable) {
    SetSwitch(result, argc, args, "gpu_set_alphatestenable", RS_AlphaTest, true);
}
BUILTIN_DEFINITION(gpu_set_alphatestfunc) { SetSingle(result, argc, args, "gpu_set_alphatestfunc", RS_AlphaFunc); }
// A wrong count leaves the state alone and gives no message, unlike the setters that go through
// SetSingle.
BUILTIN_DEFINITION(gpu_set_alphatestref) {
    Builtin_SetReal(result, -1);
    if (argc == 1) SetRender(RS_AlphaRef, static_cast<uint32_t>(QBGetInt32(args, 0)));
}
// Takes enable, colour, start and end, either as four arguments or as one array of four.
BUILTIN_DEFINITION(gpu_set_fog) {
    Builtin_SetReal(result, -1);
    double v[4];
    if (!Values(argc, args, 4, v, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                "gpu_set_fog() - invalid array (must be 4 values)"))
        return;
    const uint32_t enable = static_cast<uint32_t>(Real_ArgumentInt32(v[0]));
    SetRender(RS_Fog, enable);
    // Switching fog off leaves the colour, start and end as they were, so gpu_get_fog still
    // returns the earlier values.
    if (enable == 0) return;
    // The colour is cached in ARGB form with alpha 255, not as the number the script passed.
    SetRender(RS_FogColour, Colour_ToARGBWithAlpha(Real_ArgumentUint32(v[1]), 255));
    SetRender(RS_FogStart, FloatBits(v[2]));
    SetRender(RS_FogEnd, FloatBits(v[3]));
}
// Writes all five blend states together, so no alpha factor or separate flag survives from an
// earlier mode.
void SetFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
    SetRender(RS_SrcBlend, src);
    SetRender(RS_DestBlend, dest);
    SetRender(RS_AlphaSrcBlend, srcAlpha);
    SetRender(RS_AlphaDestBlend, destAlpha);
    SetRender(RS_SeparateAlphaBlend, separate);
}
BUILTIN_DEFINITION(gpu_set_blendmode) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return GsReport("gpu_set_blendmode() - should be passed a single parameter");
    // gpu_get_blendmode recognises the same pairs: mode 1 sets 5 and 2 and reads back as 1. Mode 0
    // and unlisted numbers such as 9 all take 5 and 6, and read back as 0.
    switch (QBGetInt32(args, 0)) {
        case 1: return SetFactors(5, 2, 5, 2, 0);
        case 2: return SetFactors(5, 4, 5, 4, 0);
        case 3: return SetFactors(1, 4, 1, 4, 0);
        default: return SetFactors(5, 6, 5, 6, 0);
    }
}
BUILTIN_DEFINITION(gpu_set_blendmode_ext) {
    Builtin_SetReal(result, -1);
    double v[2];
    if (!Values(argc, args, 2, v, "gpu_set_blendmode_ext() - should be passed two parameters",
                "gpu_set_blendmode_ext() - invalid array (must be 2 values)"))
        return;
    const uint32_t src = uint32_t(Real_ArgumentInt32(v[0])), dest = uint32_t(Real_ArgumentInt32(v[1]));
    // The colour factors are repeated for alpha, which lets gpu_get_blendmode recognise a pair set
    // this way: 5 and 6 read back as mode 0.
    SetFactors(src, dest, src, dest, 0);
}
BUILTIN_DEFINITION(gpu_set_blendmode_ext_sepalpha) {
    Builtin_SetReal(result, -1);
    double v[4];
    if (!Values(argc, args, 4, v, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"))
        return;
    // The only SetFactors call that passes 1 for the separate flag; the next plain blend mode sets
    // it back to 0.
    SetFactors(uint32_t(Real_ArgumentInt32(v[0])), uint32_t(Real_ArgumentInt32(v[1])),
               uint32_t(Real_ArgumentInt32(v[2])), uint32_t(Real_ArgumentInt32(v[3])), 1);
}
BUILTIN_DEFINITION(gpu_set_colorwriteenable) {
    Builtin_SetReal(result, -1);
    double v[4];
    if (!Values(argc, args, 4, v, "gpu_set_colourwriteenable() - should be passed four parameters",
                "gpu_set_colourwriteenable() - invalid array (must be 4 values)"))
        return;
    // Value i decides bit i, and any nonzero integer counts as on: 1, 1, 1, 0 gives mask 7.
    // gpu_get_colorwriteenable unpacks the bits in the same order.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (Real_ArgumentInt32(v[i]) != 0) mask |= 1u << i;
    SetRender(RS_ColourWriteMask, mask);
}
// Stores 0 for on and 1 for off, which is why the texture getters compare with 0. The pair is
// first and first + 1, so the two filter states, and likewise the two address states, must have
// consecutive numbers.
void SetStagePair(int stage, int first, bool zero) {
    GPUState_SetSamplerState(stage, first, zero ? 0 : 1);
    GPUState_SetSamplerState(stage, first + 1, zero ? 0 : 1);
}
BUILTIN_DEFINITION(gpu_set_texfilter) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return GsReport("gpu_set_texfilter() - should be passed a single parameter");
    const bool linear = QBGetBool(args, 0);
    // Applies to every stage, replacing whatever gpu_set_texfilter_ext chose for single ones.
    for (int s = 0; s < kSamplerStageCount; ++s) SetStagePair(s, SS_MagFilter, linear);
}
BUILTIN_DEFINITION(gpu_set_texfilter_ext) {
    Builtin_SetReal(result, -1);
    if (argc != 2) return GsReport("gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
    const int32_t stage = QBGetInt32(args, 0);
    // A stage outside the range is ignored without a message, and the second argument is then not
    // read.
    if (stage >= 0 && stage < kSamplerStageCount) SetStagePair(stage, SS_MagFilter, QBGetBool(args, 1));
}
BUILTIN_DEFINITION(gpu_set_texrepeat) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return GsReport("gpu_set_texrepeat() - should be passed a single parameter");
    const bool repeat = QBGetBool(args, 0);
    // The same stored meaning as for filtering, 0 for on, but written to the address pair of each
    // stage.
    for (int s = 0; s < kSamplerStageCount; ++s) SetStagePair(s, SS_AddressU, repeat);
}
BUILTIN_DEFINITION(gpu_set_texrepeat_ext) {
    Builtin_SetReal(result, -1);
    if (argc != 2) return GsReport("gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
    const int32_t stage = QBGetInt32(args, 0);
    if (stage >= 0 && stage < kSamplerStageCount) SetStagePair(stage, SS_AddressU, QBGetBool(args, 1));
}

// ---- Getters ----------------------------------------------------------------------

// False (after the message) when a getter that takes none was given arguments.
bool NoArguments(TypedValue& result, int argc, const char* name) {
    // The answer is set to 0 first, so a getter refused for having arguments returns 0, the same
    // as a flag that is off.
    Builtin_SetReal(result, 0);
    if (argc == 0) return true;
    GsReport(std::string(name) + "() - shouldn't take any arguments");
    return false;
}

// #name turns the built-in's name into the text for the message. The state is folded to 0 or 1, so
// a stored 2 reads as 1.
#define GS_FLAG_GETTER(name, state) \
    BUILTIN_DEFINITION(name) {      \
        if (NoArguments(result, argc, #name)) Builtin_SetReal(result, Render(state) != 0 ? 1 : 0); \
    }
// Gives the cached word unfolded and unsigned, so a state set to -1 reads as 4294967295.
#define GS_VALUE_GETTER(name, state) \
    BUILTIN_DEFINITION(name) {       \
        if (NoArguments(result, argc, #name)) Builtin_SetReal(result, Render(state)); \
    }
// Each line expands to a complete function definition, which is why no semicolons follow.
GS_FLAG_GETTER(gpu_get_blendenable, RS_AlphaBlend)
GS_FLAG_GETTER(gpu_get_ztestenable, RS_DepthTest)
GS_FLAG_GETTER(gpu_get_zwriteenable, RS_DepthWrite)
GS_FLAG_GETTER(gpu_get_alphatestenable, RS_AlphaTest)
GS_VALUE_GETTER(gpu_get_zfunc, RS_DepthFunc)
GS_VALUE_GETTER(gpu_get_cullmode, RS_CullMode)
GS_VALUE_GETTER(gpu_get_alphatestref, RS_AlphaRef)
GS_VALUE_GETTER(gpu_get_alphatestfunc, RS_AlphaFunc)
GS_VALUE_GETTER(gpu_get_blendmode_src, RS_SrcBlend)
GS_VALUE_GETTER(gpu_get_blendmode_dest, RS_DestBlend)
GS_VALUE_GETTER(gpu_get_blendmode_srcalpha, RS_AlphaSrcBlend)
GS_VALUE_GETTER(gpu_get_blendmode_destalpha, RS_AlphaDestBlend)
#undef GS_FLAG_GETTER
#undef GS_VALUE_GETTER

BUILTIN_DEFINITION(gpu_get_fog) {
    // Enable is folded to 0 or 1, the colour is the cached word, and start and end are decoded
    // from their bits.
    const double v[4] = {Render(RS_Fog) != 0 ? 1.0 : 0.0, double(Render(RS_FogColour)), BitsFloat(Render(RS_FogStart)),
                         BitsFloat(Render(RS_FogEnd))};
    ResultValues(result, v, 4);
}
BUILTIN_DEFINITION(gpu_get_blendmode) {
    // -1 stays as the answer when arguments are given or when the factors match none of the four
    // known pairs.
    Builtin_SetReal(result, -1);
    if (argc != 0) return;
    const uint32_t src = Render(RS_SrcBlend), dest = Render(RS_DestBlend);
    // Compares the factors themselves and not the separate flag, so separate factors 5, 6, 5, 6
    // still read as mode 0.
    if (Render(RS_AlphaSrcBlend) != src || Render(RS_AlphaDestBlend) != dest) return;
    if (src == 5 && dest == 6) Builtin_SetReal(result, 0);
    else if (src == 5 && dest == 2) Builtin_SetReal(result, 1);
    else if (src == 5 && dest == 4) Builtin_SetReal(result, 2);
    else if (src == 1 && dest == 4) Builtin_SetReal(result, 3);
}
BUILTIN_DEFINITION(gpu_get_blendmode_ext) {
    // Given arguments, it answers -1 without a message; otherwise it returns the colour factors
    // alone, leaving out the alpha ones.
    if (argc != 0) return Builtin_SetReal(result, -1);
    const double v[2] = {double(Render(RS_SrcBlend)), double(Render(RS_DestBlend))};
    ResultValues(result, v, 2);
}
BUILTIN_DEFINITION(gpu_get_blendmode_ext_sepalpha) {
    if (argc != 0) return Builtin_SetReal(result, -1);
    // The order matches gpu_set_blendmode_ext_sepalpha, so the array can be passed straight back
    // to it; doing so turns the separate flag on.
    const double v[4] = {double(Render(RS_SrcBlend)), double(Render(RS_DestBlend)), double(Render(RS_AlphaSrcBlend)),
                         double(Render(RS_AlphaDestBlend))};
    ResultValues(result, v, 4);
}
BUILTIN_DEFINITION(gpu_get_colorwriteenable) {
    if (!NoArguments(result, argc, "gpu_get_colorwriteenable_r")) return;
    const uint32_t m = Render(RS_ColourWriteMask);
    // One 0 or 1 per bit from the lowest up: mask 7 gives 1, 1, 1, 0.
    const double v[4] = {double(m & 1), double((m >> 1) & 1), double((m >> 2) & 1), double((m >> 3) & 1)};
    ResultValues(result, v, 4);
}
BUILTIN_DEFINITION(gpu_get_texfilter) {
    // Looks only at the magnifying filter of stage 0, so a different setting on another stage
    // doesn't show here.
    if (NoArguments(result, argc, "gpu_get_texfilter"))
        Builtin_SetReal(result, GPUState_GetSamplerState(0, SS_MagFilter) == 0 ? 1 : 0);
}
BUILTIN_DEFINITION(gpu_get_texrepeat) {
    if (NoArguments(result, argc, "gpu_get_texrepeat"))
        Builtin_SetReal(result, GPUState_GetSamplerState(0, SS_AddressU) == 0 ? 1 : 0);
}
// Reads only the first state of a pair. An invalid stage answers 0 without a message, just as a
// stage that is switched off does.
void StageGetter(TypedValue& result, int argc, TypedValue* args, const char* name, int state) {
    Builtin_SetReal(result, 0);
    if (argc != 1) return GsReport(std::string(name) + "() - wrong number of arguments - should take stage index");
    const int32_t stage = QBGetInt32(args, 0);
    if (stage >= 0 && stage < kSamplerStageCount)
        Builtin_SetReal(result, GPUState_GetSamplerState(stage, state) == 0 ? 1 : 0);
}
BUILTIN_DEFINITION(gpu_get_texfilter_ext) { StageGetter(result, argc, args, "gpu_get_texfilter_ext", SS_MagFilter); }
BUILTIN_DEFINITION(gpu_get_texrepeat_ext) { StageGetter(result, argc, args, "gpu_get_texrepeat_ext", SS_AddressU); }

// ---- Stack and maps ------------------------------------------------------------------

BUILTIN_DEFINITION(gpu_push_state) { GPUState_Push(); }
BUILTIN_DEFINITION(gpu_pop_state) { GPUState_Pop(); }

BUILTIN_DEFINITION(gpu_get_state) {
    // Each call creates a new map and nothing here destroys it, so the script that receives the
    // index has to free it.
    const int32_t index = CreateDsMap(0);
    CDS_Map* map = GetDsMapFromIndex(index);
    if (map != nullptr) {
        for (const RenderKey& k : kRenderKeys) {
            const uint32_t v = Render(k.state);
            // Fog start and end are decoded to reals; the other states go in as unsigned numbers.
            map->AddKeyValue(k.key, k.real ? double(BitsFloat(v)) : double(v), nullptr);
        }
        // Adds one entry for every prefix and stage, with p serving as both the prefix index and
        // the sampler state number.
        for (int p = 0; p < 4; ++p)
            for (int stage = 0; stage < kSamplerStageCount; ++stage)
                map->AddKeyValue((std::string(kSamplerPrefixes[p]) + std::to_string(stage)).c_str(),
                                 double(GPUState_GetSamplerState(stage, p)), nullptr);
    }
    Builtin_SetReal(result, index);
}

// Tries the render keys by whole name, then the sampler prefixes. A key matching neither is
// ignored, so a map may hold unrelated entries.
void SetStateEntry(const char* key, TypedValue& value) {
    for (const RenderKey& k : kRenderKeys) {
        if (std::strcmp(key, k.key) != 0) continue;
        SetRender(k.state, k.real ? FloatBits(QBGetReal(&value, 0)) : QBGetUint32(&value, 0));
        return;
    }
    for (int p = 0; p < 4; ++p) {
        const size_t n = std::strlen(kSamplerPrefixes[p]);
        // No prefix is the beginning of another, so the first match is the only one possible.
        if (std::strncmp(key, kSamplerPrefixes[p], n) != 0) continue;
        int64_t stage = 0;
        // Reads the stage from the digits after the prefix: "magfilter12" goes 1, then 12.
        // Stopping once the number reaches 1000 keeps a long run of digits from overflowing, and a
        // key with no digits gives stage 0.
        for (const char* c = key + n; *c >= '0' && *c <= '9' && stage < 1000; ++c) stage = stage * 10 + (*c - '0');
        // The parsed stage can't be negative, so only the upper bound is tested; a larger stage is
        // dropped silently.
        if (stage < kSamplerStageCount) GPUState_SetSamplerState(int(stage), p, uint32_t(QBGetInt32(&value, 0)));
        return;
    }
}

// Applies only the entries found in the map. States it doesn't mention keep their current values,
// so a partial map is a partial change.
BUILTIN_DEFINITION(gpu_set_state) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return GsReport("gpu_set_state() - wrong number of arguments - should take ds_map");
    CDS_Map* map = GetDsMapFromIndex(QBGetInt32(args, 0));
    if (map == nullptr) return GsReport("gpu_set_state() - ds_map index is invalid");
    // Passing a null node asks for the first entry; each later call continues from the node before
    // it.
    for (CDS_MapNode* node = map->NextNode(nullptr); node != nullptr; node = map->NextNode(node)) {
        const char* key = TypedValue_StringText(node->entry->key);
        // A key for which no text is returned is skipped, since SetStateEntry compares C strings
        // and needs one.
        if (key != nullptr) SetStateEntry(key, node->entry->value);
    }
}

}  // namespace

// Each setter and getter with a fixed count judges its count itself (a
// report and its refusing answer, nothing changed; gpu_get_fog ignores what
// it is given), so each takes any count.
void InitGPUStateFunctions() {
    // The number after the function is its argument count. The four rows with -1 are those whose
    // bodies use Values and so accept either separate values or one array. The push, pop and
    // gpu_get_state rows go without CHECKS_ITS_COUNT, as their bodies never look at argc.
    static constexpr BuiltinRow kRows[] = {
        {"gpu_set_blendenable", F_gpu_set_blendenable, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_ztestenable", F_gpu_set_ztestenable, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_zfunc", F_gpu_set_zfunc, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_cullmode", F_gpu_set_cullmode, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_blendmode", F_gpu_set_blendmode, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_blendmode_ext", F_gpu_set_blendmode_ext, -1, 0},
        {"gpu_set_blendmode_ext_sepalpha", F_gpu_set_blendmode_ext_sepalpha, -1, 0},
        {"gpu_set_colorwriteenable", F_gpu_set_colorwriteenable, -1, 0},
        {"gpu_set_alphatestenable", F_gpu_set_alphatestenable, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_alphatestref", F_gpu_set_alphatestref, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_alphatestfunc", F_gpu_set_alphatestfunc, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_texfilter", F_gpu_set_texfilter, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_texfilter_ext", F_gpu_set_texfilter_ext, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_texrepeat", F_gpu_set_texrepeat, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_texrepeat_ext", F_gpu_set_texrepeat_ext, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_zwriteenable", F_gpu_set_zwriteenable, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_set_fog", F_gpu_set_fog, -1, 0},
        {"gpu_get_blendenable", F_gpu_get_blendenable, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_ztestenable", F_gpu_get_ztestenable, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_zfunc", F_gpu_get_zfunc, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_cullmode", F_gpu_get_cullmode, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_blendmode", F_gpu_get_blendmode, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_blendmode_ext", F_gpu_get_blendmode_ext, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_blendmode_ext_sepalpha", F_gpu_get_blendmode_ext_sepalpha, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_blendmode_src", F_gpu_get_blendmode_src, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_blendmode_dest", F_gpu_get_blendmode_dest, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_blendmode_srcalpha", F_gpu_get_blendmode_srcalpha, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_blendmode_destalpha", F_gpu_get_blendmode_destalpha, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_colorwriteenable", F_gpu_get_colorwriteenable, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_alphatestenable", F_gpu_get_alphatestenable, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_alphatestref", F_gpu_get_alphatestref, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_alphatestfunc", F_gpu_get_alphatestfunc, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_texfilter", F_gpu_get_texfilter, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_texfilter_ext", F_gpu_get_texfilter_ext, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_texrepeat", F_gpu_get_texrepeat, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_texrepeat_ext", F_gpu_get_texrepeat_ext, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_fog", F_gpu_get_fog, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_get_zwriteenable", F_gpu_get_zwriteenable, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"gpu_push_state", F_gpu_push_state, 0, 0},
        {"gpu_pop_state", F_gpu_pop_state, 0, 0},
        {"gpu_get_state", F_gpu_get_state, 0, 0},
        {"gpu_set_state", F_gpu_set_state, 1, 0, false, false, CHECKS_ITS_COUNT},
    };
    Function_AddTable(kRows);
}
