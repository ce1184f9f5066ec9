// The global "resource" object: every asset's name mapped to its index, so
// that scripts of the object model can name assets (resource.spr_ball).
#include <cstdint>

#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "gfx/Shader_Main.h"
#include "script/JS_Library.h"
#include "script/JS_Main.h"
#include "world/Object_Main.h"
#include "world/Room_Main.h"
#include "world/Timeline_Main.h"

namespace {

int32_t ResourceObjectCount() { return g_ObjectCount; }
int32_t ResourceTimeLineCount() { return TimeLine_Count(); }
const char* ResourceTimeLineName(int32_t index) { return TimeLine_Name(index); }
// Audio sounds exist by their asset, whether or not an audio device is open.
bool ResourceAudioExists(int32_t index) { return Audio_GetSoundNameAt(index) != nullptr; }
const char* ResourceShaderName(int32_t index) {
    const CShader* shader = Shader_Get(index);
    return shader != nullptr ? shader->name.c_str() : nullptr;
}

struct ResourceKind {
    int32_t (*count)();
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
};

// In this order: a later asset of the same name replaces an earlier one.
constexpr ResourceKind kResourceKinds[] = {
    {ResourceObjectCount, Object_Exists, Object_Name},
    {Sprite_Count, Sprite_Exists, Sprite_Name},
    {Sound_Number, Sound_Exists, Sound_Name},
    {Audio_GetSoundCount, ResourceAudioExists, Audio_GetSoundNameAt},
    {Background_Count, Background_Exists, Background_Name},
    {Path_Count, Path_Exists, Path_Name},
    {Font_Count, Font_Exists, Font_Name},
    {ResourceTimeLineCount, TimeLine_Exists, ResourceTimeLineName},
    {Script_Count, Script_Exists, Script_Name},
    {Room_Count, Room_Exists, Room_Name},
    {Shader_Count, Shader_Exists, ResourceShaderName},
};

}  // namespace

void JS_AddResourceObject() {
    QBObjectBase* global = JS_GlobalObject();
    if (global == nullptr) return;
    QBObjectBase* resource = JS_NewObject();
    for (const ResourceKind& kind : kResourceKinds) {
        const int32_t count = kind.count();
        for (int32_t i = 0; i < count; ++i) {
            if (!kind.exists(i)) continue;
            const char* name = kind.name(i);
            if (name != nullptr) resource->AddDouble(name, i, JS_ENUMERABLE);
        }
    }
    global->AddObject("resource", resource, JS_ENUMERABLE);
}
