/*
 * Keeps a table of game sounds and plays them through numbered slots that hold device buffers and
 * sources. Sound_Init builds the rows, Wave_Init then attaches their audio bytes, and
 * Sound_Prepare gives the preloaded ones a slot; Sound_SystemInit empties the slots, so it belongs
 * before Sound_Prepare. A play request splits by file name, with music going to the MCI commands
 * and the rest to the slot's sources. Volume requests are only recorded, and Sound_Tick carries
 * them out step by step, using the state shared in g_Hardware.
 */
#include "audio/Sound_Main.h"
#include "core/Core_Seams.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/Audio_Engine.h"
#include "audio/Audio_Wave.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "platform/audio/Platform_Audio.h"
#include "core/RunSettings.h"

namespace {

// The rows are owned here, and null marks an index without a sound. g_Names runs parallel, so both
// have to change length together.
std::vector<CLegacySound*> g_Sounds;
std::vector<std::string> g_Names;
// Referred to by index, because growing the vector can move the rows.
std::vector<SoundSlot> g_Slots;

// SoundHardware: the master volume, the music state and the device.
struct SoundHardwareState {
    // Set whenever audio is on, even if the device then fails to open.
    bool initialised = false;
    float masterVolume = 1.0f;
    // The name as the caller gave it, not the MP3 path made from it, since Sound_Stop and
    // Sound_IsPlaying compare it with the caller's name.
    char music[256] = "";
    float musicVolume = 1.0f;
    float musicStep = 0.0f;
    int32_t musicFrames = 0;
    int32_t alias = 0;
};
SoundHardwareState g_Hardware;

const char* const kMciMissing = "the MCI string service is not available on this system";

// The Windows MCI string service is not there on Linux: every command fails.
bool Mci_Send(const char* command) {
    (void)command;
    return false;
}

void CheckErrors() {
    int32_t error = PlatformAudio_GetError();
    if (error != 0) dbg_csol->Output("AL Error : %08x(%d)\n", error, error);
}

// Turns a time into a count of ticks, at least 1 so that Sound_SetVolume can divide by it. The
// frame length is rounded down first: at 60 frames a second it is 16 ms, so 1000 ms gives 62
// frames. A time of 0 gives 1, and the change lands on the next tick.
int32_t FadeFrames(int32_t milliseconds) {
    int32_t rate = g_CoreSeam.frameRate();
    if (rate < 1) rate = 1;
    const int32_t perFrame = std::max(1, 1000 / rate);
    return std::max(1, milliseconds / perFrame);
}

// The length test keeps memcmp from starting before a short name. Bytes are compared exactly, so
// "SONG.MP3" does not end with ".mp3".
bool EndsWith(const char* name, const char* ending) {
    const size_t n = std::strlen(name), e = std::strlen(ending);
    return n >= e && std::memcmp(name + n - e, ending, e) == 0;
}

// ---- MCI music (unavailable: the commands are sent to nothing and logged) ----------

bool Mp3IsPlaying() {
    if (g_Hardware.alias == 0) return false;
    char command[64];
    std::snprintf(command, sizeof command, "status MediaFile%d mode", g_Hardware.alias);
    if (!Mci_Send(command)) dbg_csol->Output("error getting mp3 status - %s\n", kMciMissing);
    return false;
}

void Mp3SetVolume(float volume) {
    if (g_Hardware.alias == 0) return;
    char command[96];
    const int32_t level = static_cast<int32_t>(volume * 1000.0f);
    std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", g_Hardware.alias, level);
    if (!Mci_Send(command)) dbg_csol->Output("error setting mp3 volume to %g(%d) - %s\n", volume, level, kMciMissing);
}

void Mp3Play(const char* name, bool loop) {
    // A leading slash or backslash marks a full path; other names are taken from the program
    // folder.
    std::string path = name[0] == '/' || name[0] == '\\' ? std::string(name) : std::string(GetProgramFolder()) + name;
    // The alias counts only once a file is open: a failed open leaves no alias behind.
    const int32_t alias = g_Hardware.alias + 1;
    std::string command = "open \"" + path + "\" type mpegvideo alias MediaFile" + std::to_string(alias);
    // Mci_Send returns false, so the function ends here, alias stays 0 and later stop and volume
    // calls return at once.
    if (!Mci_Send(command.c_str())) {
        dbg_csol->Output("error opening mp3 file %s - %s\n", path.c_str(), kMciMissing);
        return;
    }
    g_Hardware.alias = alias;
    char text[64];
    std::snprintf(text, sizeof text, "set MediaFile%d time format milliseconds", alias);
    if (!Mci_Send(text)) dbg_csol->Output("error opening set file time format for %s - %s\n", path.c_str(), kMciMissing);
    std::snprintf(text, sizeof text, "set MediaFile%d seek exactly on", alias);
    if (!Mci_Send(text)) dbg_csol->Output("error opening set file seek exactly for %s - %s\n", path.c_str(), kMciMissing);
    std::snprintf(text, sizeof text, loop ? "play MediaFile%d repeat" : "play MediaFile%d", alias);
    if (!Mci_Send(text)) dbg_csol->Output("error playing file for %s - %s\n", path.c_str(), kMciMissing);
    Mp3SetVolume(g_Hardware.musicVolume);
}

void Mp3Stop() {
    if (g_Hardware.alias == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "seek MediaFile%d to start", g_Hardware.alias);
    if (!Mci_Send(text)) dbg_csol->Output("error stopping mp3 file seeking - %s\n", kMciMissing);
    std::snprintf(text, sizeof text, "stop MediaFile%d", g_Hardware.alias);
    if (!Mci_Send(text)) dbg_csol->Output("error stopping mp3 - %s\n", kMciMissing);
    std::snprintf(text, sizeof text, "close MediaFile%d", g_Hardware.alias);
    if (!Mci_Send(text)) dbg_csol->Output("error closing mp3 - %s\n", kMciMissing);
    g_Hardware.alias = 0;
}

// ---- SoundHardware ------------------------------------------------------------------

HardwareSound* HardwareLoad(const uint8_t* bytes, uint32_t length) {
    // Null is an ordinary result: the play, stop and free functions accept it and do nothing.
    if (g_NoAudio || bytes == nullptr) return nullptr;
    WaveData wave;
    const char* why = nullptr;
    if (!Wave_Parse(bytes, length, &wave, &why)) {
        dbg_csol->Output("ALUT error on load %08x(%d) : %s\n", 0, 0, why);
        return nullptr;
    }
    auto* sound = new HardwareSound;
    // Only the struct exists so far, so deleting it undoes the load; a later failure has to give
    // back the buffer too.
    if (!PlatformAudio_GenBuffers(1, &sound->buffer)) {
        dbg_csol->Output("AL error on load %08x(%d)\n", 0, 0);
        delete sound;
        return nullptr;
    }
    PlatformAudio_BufferData(sound->buffer, wave.channels, wave.bits, wave.samples, static_cast<int32_t>(wave.bytes),
                             wave.rate);
    int32_t error = PlatformAudio_GetError();
    // Sources are requested only if the upload left no error, because the || stops at the first
    // failure.
    if (error != 0 || !PlatformAudio_GenSources(4, sound->sources)) {
        dbg_csol->Output("AL error on load %08x(%d)\n", error, error);
        PlatformAudio_DeleteBuffers(1, &sound->buffer);
        delete sound;
        return nullptr;
    }
    for (uint32_t source : sound->sources) PlatformAudio_SourceBuffer(source, sound->buffer);
    CheckErrors();
    return sound;
}

// Sources are stopped and detached first, because OpenAL refuses to delete a buffer that is still
// attached to a source. With the device closed, only the struct is left to delete.
void HardwareFree(HardwareSound* sound) {
    if (sound == nullptr) return;
    if (PlatformAudio_IsOpen()) {
        PlatformAudio_SourcesStop(4, sound->sources);
        for (uint32_t source : sound->sources) PlatformAudio_SourceBuffer(source, 0);
        PlatformAudio_DeleteSources(4, sound->sources);
        PlatformAudio_DeleteBuffers(1, &sound->buffer);
    }
    delete sound;
}

// Takes the four sources in turn: the first four plays use sources 0 to 3, and the fifth uses
// source 0 again even if its earlier copy is still sounding.
void HardwarePlay(HardwareSound* sound, bool loop) {
    if (g_NoAudio || sound == nullptr) return;
    const uint32_t source = sound->sources[sound->next];
    sound->next = (sound->next + 1) % 4;
    // Gain belongs to the source, so it is set at each play: sound gain 0.5 with master volume 0.8
    // gives 0.4.
    PlatformAudio_SourceGain(source, sound->gain * g_Hardware.masterVolume);
    PlatformAudio_SourceLooping(source, loop);
    PlatformAudio_SourcePlay(source);
    CheckErrors();
}

void HardwareStop(HardwareSound* sound) {
    if (g_NoAudio || sound == nullptr) return;
    PlatformAudio_SourcesStop(4, sound->sources);
    CheckErrors();
}

bool HardwarePlaying(const HardwareSound* sound) {
    if (g_NoAudio || sound == nullptr) return false;
    for (uint32_t source : sound->sources)
        if (PlatformAudio_SourceState(source) == SourceState::Playing) return true;
    return false;
}

void StopMusic() {
    if (g_NoAudio) return;
    g_Hardware.music[0] = '\0';
    Mp3Stop();
}

void PlayMusic(const char* name, bool loop, bool midi) {
    if (g_NoAudio) return;
    if (g_Hardware.music[0] != '\0') StopMusic();
    // Recorded before the file is opened and kept if that fails, so Sound_CurrentMusic tells what
    // was asked for, not that it is heard.
    std::snprintf(g_Hardware.music, sizeof g_Hardware.music, "%s", name);
    std::string file = name;
    if (midi) {
        // The extension (".mid" or ".midi") becomes ".mp3": the music is kept as MP3 beside the MIDI name.
        const size_t dot = file.find_last_of('.');
        file = file.substr(0, dot) + ".mp3";
    }
    Mp3Play(file.c_str(), loop);
}

// Moves each running fade on by one frame. Only playing sources are updated, as HardwarePlay sets
// the gain of the others when they start. From gain 1.0 with step -0.25 and 4 frames, the ticks
// give 0.75, 0.5, 0.25 and 0.
void HardwareTick() {
    if (g_NoAudio) return;
    Audio_CheckALError("SoundHardware::Tick");
    for (SoundSlot& slot : g_Slots) {
        HardwareSound* sound = slot.inUse ? slot.sound : nullptr;
        if (sound == nullptr || sound->fadeFrames <= 0) continue;
        // The clamp absorbs float rounding and holds a requested volume above 1 at 1.
        sound->gain = std::clamp(sound->gain + sound->fadeStep, 0.0f, 1.0f);
        --sound->fadeFrames;
        for (uint32_t source : sound->sources)
            if (PlatformAudio_SourceState(source) == SourceState::Playing)
                PlatformAudio_SourceGain(source, sound->gain * g_Hardware.masterVolume);
    }
    if (g_Hardware.musicFrames > 0) {
        --g_Hardware.musicFrames;
        g_Hardware.musicVolume += g_Hardware.musicStep;
        Mp3SetVolume(g_Hardware.musicVolume);
    }
}

// Also turns away -1, the slot of a sound that is not loaded yet.
bool ValidSlot(int32_t slot) { return slot >= 0 && static_cast<size_t>(slot) < g_Slots.size(); }

}  // namespace

// ---- CLegacySound ----------------------------------------------------------------------

void CLegacySound::Clear() {
    kind = -1;
    extension.clear();
    fileName.clear();
    volume = 1.0;
    effects = 0;
    pan = 0.0;
    preload = true;
    stream.clear();
    haveStream = false;
    slot = -1;
}

// The save area wins when the bundle holds the same file. "snd/boom.wav" gives fileName "boom.wav"
// and extension ".wav". On failure kind stays -1. Clear does not reset audioData, which
// LoadToHardware prefers to the stream; Sound_Add and Sound_Replace call this on a new object,
// where it is null.
bool CLegacySound::LoadFromFile(const char* file, int32_t newKind, bool newPreload) {
    Clear();
    const bool inSave = SaveFile_Exists(file);
    if (!inSave && !BundleFile_Exists(file)) return false;
    const char* slash = std::strrchr(file, '/');
    fileName = slash != nullptr ? slash + 1 : file;
    const size_t dot = fileName.find_last_of('.');
    extension = dot == std::string::npos ? "" : fileName.substr(dot);
    int32_t size = 0;
    uint8_t* bytes = inSave ? SaveFile_ReadFile(file, &size) : BundleFile_ReadFile(file, &size);
    if (bytes == nullptr) return false;
    stream.assign(bytes, bytes + size);
    haveStream = true;
    // assign has copied the bytes, so the read buffer can go.
    MemoryManager::Free(bytes);
    kind = newKind;
    preload = newPreload;
    if (preload) LoadToHardware();
    return true;
}

void CLegacySound::LoadToHardware() {
    // Such a sound needs a slot number but no buffer, since Sound_Play chooses the MCI route by
    // file name. Searching with rfind from position 0 is a starts-with test.
    if (kind != 0 && extension.rfind(".mp3", 0) == 0) {
        slot = Sound_LoadFromMemory(nullptr, 0, kind);
        return;
    }
    if (kind >= 0 && kind != 3 && (audioData != nullptr || haveStream)) {
        slot = audioData != nullptr ? Sound_LoadFromMemory(audioData, audioLength, kind)
                                    : Sound_LoadFromStream(stream, kind);
        if (slot == -1) kind = 3;
    }
    if (kind == 3) slot = Sound_LoadFromMemory(nullptr, 0, 3);
    if (slot >= 0) Sound_SetVolume(slot, volume, 0);
}

// Loads a sound without preload on first use; later calls return the stored slot. A sound that got
// no slot is tried again at each call.
int32_t CLegacySound::GetHardwareSlot() {
    if (slot < 0) LoadToHardware();
    return slot;
}

void CLegacySound::Discard() { slot = -1; }

void CLegacySound::Restore() {
    if (preload) LoadToHardware();
}

// ---- The sound table ---------------------------------------------------------------------

void Sound_Clear() {
    for (CLegacySound* sound : g_Sounds) delete sound;
    g_Sounds.clear();
    g_Names.clear();
    Audio_ClearSounds();
}

bool Sound_Init(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    dbg_csol->Output("Sound_Init()\n");
    Sound_Clear();
    if (size < 4) return false;
    uint32_t count;
    std::memcpy(&count, body, 4);
    // Dividing the size avoids the overflow that 4 * count could have. A body of 24 bytes has room
    // for (24 - 4) / 4 = 5 offsets.
    if (count > (size - 4) / 4) {
        dbg_csol->Output("SOND: %u entries do not fit in %u bytes\n", count, size);
        return false;
    }
    // Rows start as null, so a zero offset or a refused entry leaves a gap and the sounds after it
    // keep their index.
    g_Sounds.assign(count, nullptr);
    g_Names.assign(count, std::string());
    SContainerView view{context.base, context.size};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, body + 4 + 4 * i, 4);
        if (offset == 0) continue;
        // Reset for each entry, so one bad entry does not condemn the next.
        view.bad = false;
        // Offsets count from context.base, not from the chunk body. An entry is nine 32-bit
        // fields, 36 bytes, and its three texts are stored as offsets.
        const char* name = view.Text(view.U32(offset));
        auto* sound = new CLegacySound;
        sound->kind = view.I32(offset + 4);
        const char* extension = view.Text(view.U32(offset + 8));
        const char* file = view.Text(view.U32(offset + 12));
        sound->effects = view.I32(offset + 16);
        sound->volume = view.F32(offset + 20);
        sound->pan = view.F32(offset + 24);
        sound->preload = view.I32(offset + 28) != 0;
        sound->audioIndex = view.I32(offset + 32);
        // A name is required, while a missing extension or file name becomes empty text below.
        if (view.bad || name == nullptr) {
            dbg_csol->Output("Sound_Init: sound %u refused: its entry does not fit in the container\n", i);
            delete sound;
            continue;
        }
        sound->extension = extension != nullptr ? extension : "";
        sound->fileName = file != nullptr ? file : "";
        g_Sounds[i] = sound;
        g_Names[i] = name;
    }
    return true;
}

bool Wave_Init(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    dbg_csol->Output("Wave_Init()\n");
    if (size < 4) return false;
    uint32_t count;
    std::memcpy(&count, body, 4);
    if (count > (size - 4) / 4) {
        dbg_csol->Output("AUDO: %u entries do not fit in %u bytes\n", count, size);
        return false;
    }
    // Needs the rows and their audioIndex from Sound_Init. The sounds do not free audioData, so
    // the bytes behind it must stay in place while a sound may still be loaded.
    for (size_t i = 0; i < g_Sounds.size(); ++i) {
        CLegacySound* sound = g_Sounds[i];
        if (sound == nullptr) continue;
        Audio_FindRecord(body, count, sound->audioIndex, context, g_Names[i].c_str(), &sound->audioData,
                         &sound->audioLength);
    }
    return true;
}

bool Sound_Prepare() {
    for (CLegacySound* sound : g_Sounds)
        if (sound != nullptr) sound->Restore();
    return true;
}

void Sound_Quit() {
    for (CLegacySound* sound : g_Sounds) delete sound;
    g_Sounds.clear();
    g_Names.clear();
}

int32_t Sound_Number() { return static_cast<int32_t>(g_Sounds.size()); }

bool Sound_Exists(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < g_Sounds.size() && g_Sounds[static_cast<size_t>(index)];
}

// The pointer leads into g_Names and holds only until the table changes, as adding a sound can
// move the strings.
const char* Sound_Name(int32_t index) {
    return Sound_Exists(index) ? g_Names[static_cast<size_t>(index)].c_str() : "<undefined>";
}

// Names need not be unique, and the lowest index wins. Null rows are skipped because a deleted
// sound leaves a cleared name behind.
int32_t Sound_Find(const char* name) {
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i] != nullptr && g_Names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

CLegacySound* Sound_Data(int32_t index) { return Sound_Exists(index) ? g_Sounds[static_cast<size_t>(index)] : nullptr; }

// New sounds go at the end and deleted rows are not reused. The table name is the argument as
// passed, folder included, unlike fileName.
int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
    g_Sounds.push_back(new CLegacySound);
    g_Names.emplace_back(file);
    return g_Sounds.back()->LoadFromFile(file, kind, preload) ? static_cast<int32_t>(g_Sounds.size() - 1) : -1;
}

// Checked by range and not with Sound_Exists, so a deleted row can be filled again. Its entry in
// g_Names is left as it is.
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
    if (index < 0 || index >= Sound_Number()) return false;
    delete g_Sounds[static_cast<size_t>(index)];
    g_Sounds[static_cast<size_t>(index)] = new CLegacySound;
    return g_Sounds[static_cast<size_t>(index)]->LoadFromFile(file, kind, preload);
}

// Nulls the row instead of erasing it, which would shift the index of the sounds behind it.
bool Sound_Delete(int32_t index) {
    if (!Sound_Exists(index)) return false;
    delete g_Sounds[static_cast<size_t>(index)];
    g_Sounds[static_cast<size_t>(index)] = nullptr;
    g_Names[static_cast<size_t>(index)].clear();
    return true;
}

void Sound_PlayIndex(int32_t index, bool loop) {
    CLegacySound* sound = Sound_Data(index);
    if (sound == nullptr) return;
    const int32_t slot = sound->GetHardwareSlot();
    Sound_Play(sound->fileName.c_str(), slot, loop);
    Sound_SetVolume(slot, sound->volume, 1);
}

// ---- The back end ---------------------------------------------------------------------------

bool Sound_SystemInit() {
    g_Hardware = SoundHardwareState{};
    if (!g_NoAudio) {
        g_Hardware.initialised = true;
        // A device that does not open is logged but not fatal: the function still returns true.
        if (!PlatformAudio_IsOpen() && !PlatformAudio_OpenDefault())
            dbg_csol->Output("ALUT Error : %s\n", "could not open the default audio device");
    }
    // Freed once the device has been opened, because HardwareFree makes device calls only then.
    // Slot numbers given out earlier no longer hold after the clear.
    for (SoundSlot& slot : g_Slots) HardwareFree(slot.sound);
    g_Slots.clear();
    Audio_Init();
    return true;
}

void Sound_SystemQuit() {
    if (g_NoAudio || !g_Hardware.initialised) {
        Audio_Quit();  // without a device the engine holds only the sound records: give them back
        return;
    }
    Audio_Quit();
    // Sources and buffers go back before the close, since HardwareFree would skip those calls
    // afterwards.
    for (SoundSlot& slot : g_Slots) {
        HardwareFree(slot.sound);
        slot.sound = nullptr;
    }
    PlatformAudio_Close();
    StopMusic();
    g_Hardware.initialised = false;
}

void Sound_Tick() {
    HardwareTick();
    Audio_Tick();
}

// Returns the lowest free index, or grows the table: with rows 0 and 1 in use it gives 2. Kind 3
// is stored as 1, so later code has one value to test for music.
int32_t Sound_AllocSlot(int32_t kind) {
    size_t index = 0;
    while (index < g_Slots.size() && g_Slots[index].inUse) ++index;
    if (index == g_Slots.size()) g_Slots.emplace_back();
    g_Slots[index] = SoundSlot{true, kind == 3 ? 1 : kind, nullptr};
    return static_cast<int32_t>(index);
}

int32_t Sound_LoadFromMemory(const uint8_t* data, uint32_t length, int32_t kind) {
    const int32_t slot = Sound_AllocSlot(kind);
    // A failed load keeps its slot with a null sound, and playing that does nothing.
    if (g_Slots[static_cast<size_t>(slot)].kind != 1) g_Slots[static_cast<size_t>(slot)].sound = HardwareLoad(data, length);
    return slot;
}

int32_t Sound_LoadFromStream(const std::vector<uint8_t>& stream, int32_t kind) {
    const int32_t slot = Sound_AllocSlot(kind);
    g_Slots[static_cast<size_t>(slot)].sound = HardwareLoad(stream.data(), static_cast<uint32_t>(stream.size()));
    return slot;
}

// The ending of the name decides before the slot is looked at, so music names work even with slot
// -1.
void Sound_Play(const char* name, int32_t slot, bool loop) {
    if (g_NoAudio) return;
    if (EndsWith(name, ".mp3")) {
        PlayMusic(name, loop, false);
    } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
        PlayMusic(name, loop, true);
    } else if (ValidSlot(slot)) {
        HardwarePlay(g_Slots[static_cast<size_t>(slot)].sound, loop);
    }
}

// Music stops only for the name that is current. With "theme.mid" current, "boom.wav" and slot 3
// stop the four sources of slot 3 instead.
void Sound_Stop(const char* name, int32_t slot) {
    if (g_NoAudio) return;
    if (g_Hardware.music[0] != '\0' && std::strcmp(g_Hardware.music, name) == 0) {
        StopMusic();
        return;
    }
    if (ValidSlot(slot)) HardwareStop(g_Slots[static_cast<size_t>(slot)].sound);
}

bool Sound_IsPlaying(const char* name, int32_t slot) {
    if (g_NoAudio) return false;
    if (g_Hardware.music[0] != '\0' && std::strcmp(g_Hardware.music, name) == 0) return Mp3IsPlaying();
    return ValidSlot(slot) && HardwarePlaying(g_Slots[static_cast<size_t>(slot)].sound);
}

void Sound_StopAll() {
    if (g_NoAudio) return;
    for (SoundSlot& slot : g_Slots) HardwareStop(slot.sound);
    StopMusic();
}

// Fades from the current level, so a call in mid-fade continues without a jump. At 30 frames a
// second 500 ms is 15 frames of 33 ms, and going from 1.0 to 0.25 takes steps of -0.75 / 15 =
// -0.05.
void Sound_SetVolume(int32_t slot, double volume, int32_t milliseconds) {
    if (g_NoAudio || !ValidSlot(slot)) return;
    const int32_t frames = FadeFrames(milliseconds);
    SoundSlot& s = g_Slots[static_cast<size_t>(slot)];
    // Music slots have no level of their own: whichever one is named, the shared music volume
    // changes.
    if (s.kind == 1) {
        g_Hardware.musicStep = (static_cast<float>(volume) - g_Hardware.musicVolume) / static_cast<float>(frames);
        g_Hardware.musicFrames = frames;
    } else if (s.sound != nullptr) {
        s.sound->fadeStep = (static_cast<float>(volume) - s.sound->gain) / static_cast<float>(frames);
        s.sound->fadeFrames = frames;
    }
}

// Does not touch playing sources; the value is heard at a sound's next play or fade step.
void Sound_SetMasterVolume(float volume) {
    if (!g_NoAudio) g_Hardware.masterVolume = volume;
}

// The pointer holds only until the next Sound_AllocSlot, which can move the rows.
const SoundSlot* Sound_GetSlot(int32_t slot) { return ValidSlot(slot) ? &g_Slots[static_cast<size_t>(slot)] : nullptr; }
const char* Sound_CurrentMusic() { return g_Hardware.music; }
int32_t Sound_MusicAlias() { return g_Hardware.alias; }
