/*
 * Lets scripts query, load, add, replace and delete sound assets. The engine switch decides where
 * a call goes: existence and name are asked of the audio engine when it is on and of the older
 * sound table when it is off. The built-ins that change something work on the older table only,
 * and with the engine on they return at once, leaving the result untouched.
 */
#include "audio/Function_SoundAsset.h"

#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "core/Error.h"
#include "core/Function.h"

namespace {

void SetBool(TypedValue& result, bool value) { Builtin_SetReal(result, value ? 1.0 : 0.0); }

BUILTIN_DEFINITION(sound_exists) {
    const int32_t index = QBGetInt32(args, 0);
    SetBool(result, g_AudioEngineFlag ? Audio_Exists(index) : Sound_Exists(index));
}

BUILTIN_DEFINITION(sound_get_name) {
    const int32_t index = QBGetInt32(args, 0);
    TypedValue_Free(result);
    TypedValue_SetString(result, g_AudioEngineFlag ? Audio_GetName(index) : Sound_Name(index));
}

// Kind and preload answer from the older table whatever the engine switch.
BUILTIN_DEFINITION(sound_get_kind) {
    const CLegacySound* sound = Sound_Data(QBGetInt32(args, 0));
    // A missing sound answers -1.
    Builtin_SetReal(result, sound != nullptr ? sound->kind : -1);
}

BUILTIN_DEFINITION(sound_get_preload) {
    const CLegacySound* sound = Sound_Data(QBGetInt32(args, 0));
    SetBool(result, sound != nullptr && sound->preload);
}

BUILTIN_DEFINITION(sound_discard) {
    if (g_AudioEngineFlag) return;
    // A missing sound is passed over in silence, here and in sound_restore.
    if (CLegacySound* sound = Sound_Data(QBGetInt32(args, 0))) sound->Discard();
}

BUILTIN_DEFINITION(sound_restore) {
    if (g_AudioEngineFlag) return;
    if (CLegacySound* sound = Sound_Data(QBGetInt32(args, 0))) sound->LoadToHardware();
}

BUILTIN_DEFINITION(sound_add) {
    if (g_AudioEngineFlag) return;
    const char* file = QBGetString(args, 0);
    // A null file name becomes an empty string before the call.
    Builtin_SetReal(result, Sound_Add(file != nullptr ? file : "", QBGetInt32(args, 1), QBGetBool(args, 2)));
}

BUILTIN_DEFINITION(sound_replace) {
    if (g_AudioEngineFlag) return;
    const int32_t index = QBGetInt32(args, 0);
    // A missing sound answers 0 without an error message, unlike in sound_delete.
    if (!Sound_Exists(index)) return Builtin_SetReal(result, 0);
    const char* file = QBGetString(args, 1);
    SetBool(result, Sound_Replace(index, file != nullptr ? file : "", QBGetInt32(args, 2), QBGetBool(args, 3)));
}

BUILTIN_DEFINITION(sound_delete) {
    if (g_AudioEngineFlag) return;
    const int32_t index = QBGetInt32(args, 0);
    if (!Sound_Exists(index)) {
        Error_Report("Trying to delete non-existing sound.", false);
        // The error is non-fatal, so the script continues and needs this 0.
        return Builtin_SetReal(result, 0);
    }
    SetBool(result, Sound_Delete(index));
}

}  // namespace

// Two pairs of names share a function: sound_name with sound_get_name, and audio_delete with
// sound_delete.
void InitSoundAssetFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"sound_name", F_sound_get_name, 1, 0},
        {"sound_exists", F_sound_exists, 1, 0, READS_ONLY},
        {"sound_get_name", F_sound_get_name, 1, 0, READS_ONLY},
        {"sound_get_kind", F_sound_get_kind, 1, 0},
        {"sound_get_preload", F_sound_get_preload, 1, 0},
        {"sound_discard", F_sound_discard, 1, 0},
        {"sound_restore", F_sound_restore, 1, 0},
        {"sound_add", F_sound_add, 3, 1},
        {"sound_replace", F_sound_replace, 4, 1},
        {"sound_delete", F_sound_delete, 1, 1},
        {"audio_delete", F_sound_delete, 1, 1},
    };
    Function_AddTable(kRows);
}
