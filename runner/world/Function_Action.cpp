/*
 * Implements the action_ family of built-ins, the calls behind drag-and-drop actions for motion,
 * instances, sounds, rooms, timelines, score and the window. Each handler reads its arguments by
 * position from args and then either changes the calling instance directly or passes the work to a
 * Command_, Motion_ or subsystem function. The question actions answer through result, in most
 * cases as the real 1 or 0. Handlers that support relative values share g_ArgumentRelative, which
 * action_set_relative writes; nothing here resets it, so it holds for later actions until it is
 * set again. The table at the end ties script names to handlers, and InitActionFunctions registers
 * it.
 */
#include "world/Function_Action.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/Audio_CdAudio.h"
#include "asset/Background_Class.h"
#include "asset/Background_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Class.h"
#include "asset/Sprite_Main.h"
#include "world/Function_Action_Particle.h"
#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "core/Common_Random.h"
#include "core/Common_Text.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/Game_Options.h"
#include "core/MemoryManager.h"
#include "core/Number_Checked.h"
#include "core/TypedValue_Convert.h"
#include "data/File_Support.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Window_MessageBox.h"
#include "input/IO_Main.h"
#include "platform/system/Platform_Process.h"
#include "world/Collision_Query.h"
#include "world/Instance_Designate.h"
#include "world/Event_Class.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Motion_Operations.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"
#include "world/Run_SaveGame.h"
#include "world/Run_Score.h"
#include "world/Variable_BuiltIn.h"


// Turns a value of whatever kind into display text. The hash conversion works in place on the
// buffer, so it has to come before the copy into the string, and the buffer can be freed only
// after that copy.
std::string Action_Text(const TypedValue& value) {
    TextBuffer buffer;
    TextBuffer_Init(buffer, 16);
    TypedValue_ToText(buffer, value);
    String_HashToNewline(buffer.start);
    std::string text = buffer.start;
    TextBuffer_Free(buffer);
    return text;
}

namespace {

void Report(const char* text) { Error_Report(text, false); }

// A relative value: added to the instance's own in double precision, kept in single.
float Rel(float value, float current) {
    // With the relative switch on, an argument of 10 against a current 100 gives 110; with it off
    // the result is 10 and the current value is ignored.
    return g_ArgumentRelative ? static_cast<float>(static_cast<double>(value) + current) : value;
}
// Both helpers read the instance's position without a null check, so a handler not built with
// INSTANCE_ACTION must test self before calling them.
float RelX(CInstance* self, TypedValue* args, int i) { return Rel(QBGetFloat(args, i), self->x); }
float RelY(CInstance* self, TypedValue* args, int i) { return Rel(QBGetFloat(args, i), self->y); }

void SetBool(TypedValue& result, bool value) { Builtin_SetReal(result, value ? 1.0 : 0.0); }

// An action that acts on the calling instance does nothing without one.
#define INSTANCE_ACTION(name)                                 \
    void Act_##name(CInstance* self, TypedValue* args);       \
    BUILTIN_DEFINITION(name) {                                \
        if (self != nullptr) Act_##name(self, args);          \
    }                                                         \
    void Act_##name([[maybe_unused]] CInstance* self, [[maybe_unused]] TypedValue* args)

// Stands behind several table rows, such as action_fill_color and action_highscore, so that those
// names still resolve; a call changes nothing and leaves the result as it was.
BUILTIN_DEFINITION(action_nothing) {}

// ---- Motion ----------------------------------------------------------------------------------

BUILTIN_DEFINITION(action_set_relative) { g_ArgumentRelative = QBGetBool(args, 0); }

// The nine characters stand for a 3 x 3 pad from its bottom row upward; the
// centre stops the instance.
INSTANCE_ACTION(action_move) {
    // Indexed by the position of the chosen character: "000001000" has its 1 at index 5 and gives
    // direction 0, to the right. The entry at index 4 is a filler, since the centre is handled
    // separately below.
    static const float kAngles[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
    const char* directions = QBGetString(args, 0);
    // The length must be exactly 9 because the random index below, 0 to 8, reads both this text
    // and the angle table.
    if (directions == nullptr || std::strlen(directions) != 9) {
        Report("Wrong argument to action_move().");
        return;
    }
    // Without a marked direction the drawing loop below would never end. The instance keeps its
    // speed and direction in that case.
    if (std::strchr(directions, '1') == nullptr) return;
    self->SetSpeed(Rel(QBGetFloat(args, 1), self->speed));
    uint32_t k;
    // Draws again until a marked position comes up, so every marked direction has the same chance:
    // "100000100" ends with index 0 or 6, which is 225 or 135 degrees.
    do {
        k = Random_Int(9);
    } while (directions[k] != '1');
    // The centre overrides the speed set a few lines above, even when a relative speed was given.
    if (k == 4) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(kAngles[k]);
    }
}

INSTANCE_ACTION(action_set_motion) {
    const float direction = QBGetFloat(args, 0), speed = QBGetFloat(args, 1);
    // Relative motion does not go through Rel: direction and speed are handed to AddMotion
    // together, instead of each being added to its own field.
    if (g_ArgumentRelative) {
        self->AddMotion(direction, speed);
    } else {
        self->SetDirection(direction);
        self->SetSpeed(speed);
    }
}

INSTANCE_ACTION(action_set_hspeed) { self->SetHSpeed(Rel(QBGetFloat(args, 0), self->hspeed)); }
INSTANCE_ACTION(action_set_vspeed) { self->SetVSpeed(Rel(QBGetFloat(args, 0), self->vspeed)); }
// Argument 0 is the direction and argument 1 the strength. The relative sum is stored as it is,
// without wrapping: 300 plus 90 leaves 390 in gravityDirection.
INSTANCE_ACTION(action_set_gravity) {
    self->gravityDirection = Rel(QBGetFloat(args, 0), self->gravityDirection);
    self->gravity = Rel(QBGetFloat(args, 1), self->gravity);
}
INSTANCE_ACTION(action_set_friction) { self->friction = Rel(QBGetFloat(args, 0), self->friction); }
// The target point follows the relative switch, but the speed in argument 2 is taken as given.
INSTANCE_ACTION(action_move_point) {
    Command_MoveTowardsPoint(self, RelX(self, args, 0), RelY(self, args, 1), QBGetFloat(args, 2));
}
INSTANCE_ACTION(action_move_to) { self->SetPosition(RelX(self, args, 0), RelY(self, args, 1)); }
// Goes back to the stored start position whatever the relative switch says.
INSTANCE_ACTION(action_move_start) { self->SetPosition(self->xstart, self->ystart); }

// A coordinate from [low, high), snapped down to a multiple of snap when snap
// is above 0. An empty or reversed range gives its low bound (there is no
// random choice to make, and no division by its width).
int32_t RandomCoordinate(int32_t low, int32_t high, int32_t snap) {
    // The width is computed in 64 bits because it can exceed an int32: from -2000000000 to
    // 2000000000 it is 4000000000, which is cut to 2147483647 before the draw.
    int32_t value = high > low ? Integer_Saturate<int32_t>(
                                     low + int64_t{Random_Int(Integer_Saturate<int32_t>(int64_t{high} - low))})
                               : low;
    // The floor rounds toward the lower multiple for negative values too: -5 with snap 16 becomes
    // -16, where a truncating division would give 0. The snapped value can fall below low: a draw
    // of 7 from [5, 10) with snap 16 gives 0.
    if (snap > 0)
        value = Integer_Saturate<int32_t>(
            int64_t{snap} * Real_ToInteger<int32_t>(std::floor(static_cast<float>(static_cast<double>(value) / snap))));
    return value;
}

INSTANCE_ACTION(action_move_random) {
    const int32_t hsnap = QBGetInt32(args, 0), vsnap = QBGetInt32(args, 1);
    // Without a current room both sizes count as 0, so the ranges below are built from an empty
    // area.
    const int32_t roomWidth = g_RunRoom != nullptr ? g_RunRoom->width : 0;
    const int32_t roomHeight = g_RunRoom != nullptr ? g_RunRoom->height : 0;
    int32_t x1 = 0, x2 = roomWidth, y1 = 0, y2 = roomHeight;
    // With a sprite or mask the range is narrowed so that the bounding box, not just the origin,
    // stays in the room. For x 100, a box from 90 to 110 and a room 640 wide, x1 is 100 - 90 = 10
    // and x2 is 640 + 100 - 110 = 630.
    if (Sprite_Exists(self->spriteIndex) || Sprite_Exists(self->maskIndex)) {
        // The box is recomputed first when it is marked stale; otherwise the offsets below would
        // belong to an earlier position or shape.
        if (self->bboxDirty) self->Compute_BoundingBox(true);
        const int32_t* box = self->bbox;
        x1 = Real_ToInteger<int32_t, OutOfRange::Nearest>(std::round(self->x - box[0]));
        x2 = Real_ToInteger<int32_t, OutOfRange::Nearest>(std::round(roomWidth + self->x - box[2]));
        y1 = Real_ToInteger<int32_t, OutOfRange::Nearest>(std::round(self->y - box[1]));
        y2 = Real_ToInteger<int32_t, OutOfRange::Nearest>(std::round(roomHeight + self->y - box[3]));
    }
    // The number of tries is bounded because a crowded room may have no free place. After 99
    // failures the instance stays where it is and nothing is reported.
    for (int attempt = 0; attempt < 99; ++attempt) {
        const int32_t x = RandomCoordinate(x1, x2, hsnap);
        const int32_t y = RandomCoordinate(y1, y2, vsnap);
        // The place is tested after snapping, so the position that is checked is exactly the one
        // the instance is moved to.
        if (Collision_PlaceFree(self, static_cast<float>(x), static_cast<float>(y))) {
            self->SetPosition(static_cast<float>(x), static_cast<float>(y));
            return;
        }
    }
}

INSTANCE_ACTION(action_snap) { Command_MoveSnap(self, QBGetFloat(args, 0), QBGetFloat(args, 1)); }
INSTANCE_ACTION(action_wrap) {
    const int32_t direction = QBGetInt32(args, 0);
    // Direction 0 sets the first flag, 1 the second and 2 both; any other number leaves both off.
    Command_MoveWrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}
INSTANCE_ACTION(action_reverse_xdir) { self->SetHSpeed(-self->hspeed); }
INSTANCE_ACTION(action_reverse_ydir) { self->SetVSpeed(-self->vspeed); }
INSTANCE_ACTION(action_move_contact) {
    Motion_MoveContact(self, QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetBool(args, 2) ? 1 : 0);
}
INSTANCE_ACTION(action_bounce) { Motion_MoveBounce(self, QBGetBool(args, 0) ? 1 : 0, QBGetBool(args, 1) ? 1 : 0); }
INSTANCE_ACTION(action_path) {
    // The arguments do not go through in order: argument 3 is inverted and passed fifth, while
    // argument 2 goes last. The third and fourth parameters are fixed at 1 and 0.
    self->StartPath(QBGetInt32(args, 0), QBGetFloat(args, 1), 1.0f, 0.0f, !QBGetBool(args, 3), QBGetInt32(args, 2));
}
// Reuses StartPath with index -1 and speed 0 in place of a separate call for ending a path.
INSTANCE_ACTION(action_path_end) { self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0); }
// With the relative switch on, 0.25 moves an instance at path position 0.5 to 0.75.
INSTANCE_ACTION(action_path_position) { self->SetPathPosition(Rel(QBGetFloat(args, 0), self->pathPosition)); }
INSTANCE_ACTION(action_path_speed) { self->SetPathSpeed(Rel(QBGetFloat(args, 0), self->pathSpeed)); }
// Whether the goal was reached is not answered.
INSTANCE_ACTION(action_linear_step) {
    Motion_LinearStep(self, RelX(self, args, 0), RelY(self, args, 1), QBGetFloat(args, 2), -3, QBGetBool(args, 3) ? 1 : 0);
}
INSTANCE_ACTION(action_potential_step) {
    // The last argument is read as a number and tested for being above 0, so a negative value
    // counts as off.
    Motion_PotentialStep(self, RelX(self, args, 0), RelY(self, args, 1), QBGetFloat(args, 2), -3,
                         QBGetInt32(args, 3) > 0 ? 1 : 0);
}

// ---- Instances -------------------------------------------------------------------------------

// A new instance of an existing object at (x, y) of the current room, with its
// Create event performed; motion, when given, is set before the event.
void CreateObject(int32_t object, float x, float y, const float* speedAndDirection) {
    if (g_RunRoom == nullptr) return;
    // CreateInstance may answer null, in which case no motion is set and no event runs.
    CInstance* made = g_RunRoom->CreateInstance(x, y, object);
    if (made == nullptr) return;
    if (speedAndDirection != nullptr) {
        made->SetSpeed(speedAndDirection[0]);
        made->SetDirection(speedAndDirection[1]);
    }
    // The new instance is both self and other in its Create event, so the handler sees no link to
    // the instance that created it. The event goes through the room-change guard: while a change
    // is pending it runs only if the new instance or the room is persistent.
    PerformEventOnInstance(made, made, EV_CREATE, 0);
    // Set once the event call has returned, including when the guard kept the event from running
    // or the object has no Create handler.
    made->createDone = true;
}

// Reports and answers true for a missing object, so a caller has only to stop on true. Both
// single-object creators ask this before they touch the room.
bool ObjectMissing(int32_t object) {
    if (Object_Exists(object)) return false;
    char message[256];
    std::snprintf(message, sizeof(message), "Creating instance for non-existing object: %d", object);
    Report(message);
    return true;
}

INSTANCE_ACTION(action_create_object) {
    const int32_t object = QBGetInt32(args, 0);
    if (!ObjectMissing(object)) CreateObject(object, RelX(self, args, 1), RelY(self, args, 2), nullptr);
}

INSTANCE_ACTION(action_create_object_motion) {
    const int32_t object = QBGetInt32(args, 0);
    if (ObjectMissing(object)) return;
    // Speed comes first and direction second, the order CreateObject expects; action_set_motion
    // takes the two the other way round.
    const float motion[2] = {QBGetFloat(args, 3), QBGetFloat(args, 4)};
    CreateObject(object, RelX(self, args, 1), RelY(self, args, 2), motion);
}

INSTANCE_ACTION(action_create_object_random) {
    int32_t objects[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        objects[i] = QBGetInt32(args, i);
        any = any || Object_Exists(objects[i]);
    }
    // At least one of the four must exist, or the loop below would never end. Unlike the other
    // create actions, this one gives up without a report.
    if (!any) return;
    int32_t chosen;
    // Missing entries are drawn again, and an object listed twice is twice as likely: with 5, 5, 7
    // and a missing one, object 5 comes up two times in three.
    do {
        chosen = objects[Random_Int(4)];
    } while (!Object_Exists(chosen));
    CreateObject(chosen, RelX(self, args, 4), RelY(self, args, 5), nullptr);
}

INSTANCE_ACTION(action_change_object) { Command_ChangeInstance(self, QBGetInt32(args, 0), QBGetBool(args, 1)); }

// Destroy runs once: the destroy-done flag guards a second kill in the same event.
INSTANCE_ACTION(action_kill_object) { Command_DestroyInstance(self); }

INSTANCE_ACTION(action_kill_position) { Instance_DestroyAtPosition(RelX(self, args, 0), RelY(self, args, 1)); }

INSTANCE_ACTION(action_set_sprite) {
    Command_SetSprite(self, QBGetInt32(args, 0));
    const float scale = QBGetFloat(args, 1);
    // A scale of 0 or below leaves both scales as they were; the sprite has been changed by then
    // either way.
    if (scale > 0) {
        self->SetImageXScale(scale);
        self->SetImageYScale(scale);
    }
}

INSTANCE_ACTION(action_sprite_set) {
    Command_SetSprite(self, QBGetInt32(args, 0));
    const float frame = QBGetFloat(args, 1);
    // A negative frame keeps the current imageIndex, while the speed on the next line is set in
    // either case.
    if (frame >= 0) self->imageIndex = frame;
    self->imageSpeed = QBGetFloat(args, 2);
}

INSTANCE_ACTION(action_sprite_transform) {
    const float xscale = QBGetFloat(args, 0), yscale = QBGetFloat(args, 1);
    const int32_t mirror = QBGetInt32(args, 3);
    self->SetImageXScale(xscale);
    self->SetImageYScale(yscale);
    self->SetImageAngle(QBGetFloat(args, 2));
    // Mirror 1 flips horizontally, 2 vertically and 3 both ways, by writing the negated scale over
    // the one set above. An xscale of 2 with mirror 3 ends as -2; an xscale already negative turns
    // positive.
    if (mirror == 1 || mirror == 3) self->SetImageXScale(-xscale);
    if (mirror == 2 || mirror == 3) self->SetImageYScale(-yscale);
}

INSTANCE_ACTION(action_sprite_color) {
    // The cast keeps the bit pattern of the number. The alpha on the next line is stored without
    // clamping.
    self->imageBlend = static_cast<uint32_t>(QBGetInt32(args, 0));
    self->imageAlpha = QBGetFloat(args, 1);
}

// ---- Sounds ----------------------------------------------------------------------------------

BUILTIN_DEFINITION(action_sound) {
    const int32_t index = QBGetInt32(args, 0);
    const bool loop = QBGetBool(args, 1);
    // The switch picks one of two sound systems. The audio engine takes the index directly, while
    // the older path needs the sound's table entry for its file name and hardware slot, and only
    // there is a missing sound reported.
    if (g_AudioEngineFlag) {
        Audio_PlaySimpleSound(index, 1, loop ? 1 : 0);
        return;
    }
    CLegacySound* sound = Sound_Data(index);
    if (sound == nullptr) return Report("Trying to play non-existing sound.");
    Sound_Play(sound->fileName.c_str(), sound->GetHardwareSlot(), loop);
}

BUILTIN_DEFINITION(action_end_sound) {
    const int32_t index = QBGetInt32(args, 0);
    // Returning the void call ends the handler, so the older sound table is not consulted when the
    // audio engine is on.
    if (g_AudioEngineFlag) return Audio_StopSound(index);
    CLegacySound* sound = Sound_Data(index);
    if (sound == nullptr) return Report("Trying to stop non-existing sound.");
    Sound_Stop(sound->fileName.c_str(), sound->GetHardwareSlot());
}

BUILTIN_DEFINITION(action_if_sound) {
    const int32_t index = QBGetInt32(args, 0);
    if (g_AudioEngineFlag) return SetBool(result, Audio_IsPlaying(index));
    CLegacySound* sound = Sound_Data(index);
    // A sound missing from the older table simply answers false here, whereas playing or stopping
    // it is reported. The null test must stay first, since the rest reads the entry.
    SetBool(result, sound != nullptr && Sound_IsPlaying(sound->fileName.c_str(), sound->GetHardwareSlot()));
}

// ---- Rooms, alarms, timelines and the game ---------------------------------------------------

BUILTIN_DEFINITION(action_another_room) { Command_GotoRoom(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(action_current_room) { Command_RestartRoom(); }
BUILTIN_DEFINITION(action_previous_room) { Command_GotoPreviousRoom(); }
BUILTIN_DEFINITION(action_next_room) { Command_GotoNextRoom(); }
// Answered by comparing the current room's index with the first room's, and in the next test with
// the last room's, without looking up a neighbour.
BUILTIN_DEFINITION(action_if_previous_room) { SetBool(result, g_RunRoomIndex != Room_First()); }
BUILTIN_DEFINITION(action_if_next_room) { SetBool(result, g_RunRoomIndex != Room_Last()); }

// Relative counts from the alarm's value only while the alarm is set.
INSTANCE_ACTION(action_set_alarm) {
    int32_t steps = QBGetInt32(args, 0);
    const int32_t alarm = QBGetInt32(args, 1);
    // With the alarm at 20, a relative 10 sets 30; with it at -1 the same call sets 10. An alarm
    // at 0 still counts as set. The sum saturates, because a wrapped negative result would read as
    // an unset alarm.
    if (g_ArgumentRelative && self->GetAlarm(alarm) >= 0) steps = Int32_AddSaturate(steps, self->GetAlarm(alarm));
    self->SetAlarm(alarm, steps);
}

INSTANCE_ACTION(action_set_timeline) {
    self->timelineIndex = QBGetInt32(args, 0);
    self->timelinePosition = QBGetFloat(args, 1);
    // The timeline starts at once from the given position, which is absolute even with the
    // relative switch on. Its speed and loop setting keep their earlier values.
    self->timelineRunning = true;
}
INSTANCE_ACTION(action_set_timeline_position) {
    self->timelinePosition = Rel(QBGetFloat(args, 0), self->timelinePosition);
}
INSTANCE_ACTION(action_set_timeline_speed) { self->timelineSpeed = Rel(QBGetFloat(args, 0), self->timelineSpeed); }
INSTANCE_ACTION(action_timeline_set) {
    self->timelineIndex = QBGetInt32(args, 0);
    self->timelinePosition = QBGetFloat(args, 1);
    // The two choices use opposite codes: 0 in argument 2 means running, while looping needs
    // exactly 1 in argument 3.
    self->timelineRunning = QBGetInt32(args, 2) == 0;
    self->timelineLoop = QBGetInt32(args, 3) == 1;
}
INSTANCE_ACTION(action_timeline_start) { self->timelineRunning = true; }
INSTANCE_ACTION(action_timeline_pause) { self->timelineRunning = false; }
// Differs from the pause by rewinding to position 0. The timeline index is kept, so a later
// action_timeline_start plays the same timeline from its beginning.
INSTANCE_ACTION(action_timeline_stop) {
    self->timelinePosition = 0;
    self->timelineRunning = false;
}

BUILTIN_DEFINITION(action_message) {
    const std::string text = Action_Text(args[0]);
    ShowMessageBoxUTF8(text.c_str());
    // Input is cleared after the box closes, so that keys and buttons used while it was open do
    // not act on the game. The question box further down does the same.
    IO_Clear();
}

BUILTIN_DEFINITION(action_show_info) { IO_Clear(); }

// This platform has no video player: every video is reported as not found.
BUILTIN_DEFINITION(action_show_video) {
    Report("Video file not found (or name too long).");
    IO_Clear();
}

BUILTIN_DEFINITION(action_end_game) { Command_EndGame(); }
BUILTIN_DEFINITION(action_restart_game) { Command_RestartGame(); }
BUILTIN_DEFINITION(action_save_game) {
    const char* file = QBGetString(args, 0);
    // A null name is replaced by an empty text, so the save code receives a valid pointer; loading
    // and the snapshot action do likewise.
    SaveGameToFile(file != nullptr ? file : "");
}
BUILTIN_DEFINITION(action_load_game) {
    const char* file = QBGetString(args, 0);
    LoadGameFromFile(file != nullptr ? file : "");
}

// ---- Replacing resources from files ----------------------------------------------------------

// The file argument when the asset exists and the file does; null after the report otherwise.
const char* ReplacementFile(bool assetExists, TypedValue* args, int i) {
    // The asset is checked before the file, so a call that is wrong in both ways gives one report,
    // about the resource.
    if (!assetExists) {
        Report("Trying to replace non-existing resource.");
        return nullptr;
    }
    const char* file = QBGetString(args, i);
    if (file == nullptr || !FileExists(file)) {
        Report("File does not exist.");
        return nullptr;
    }
    return file;
}

BUILTIN_DEFINITION(action_replace_sprite) {
    const int32_t index = QBGetInt32(args, 0);
    const CSprite* s = Sprite_Data(index);
    const char* file = ReplacementFile(s != nullptr, args, 1);
    // A non-null file also proves that the sprite exists, since ReplacementFile answers null for a
    // missing asset. The entry may be read only after this test; the sound and background actions
    // rely on the same rule.
    if (file == nullptr) return;
    // Only the file and argument 2 come from the caller. The mask, transparency, smoothing,
    // preload and origin settings are carried over from the sprite being replaced.
    Sprite_Replace(index, file, QBGetInt32(args, 2), s->preciseMask == 1, s->transparent, s->smooth, s->preload,
                   s->xOrigin, s->yOrigin);
}

// The older sound table is asked whatever the audio engine switch.
BUILTIN_DEFINITION(action_replace_sound) {
    const int32_t index = QBGetInt32(args, 0);
    const CLegacySound* sound = Sound_Data(index);
    const char* file = ReplacementFile(sound != nullptr, args, 1);
    // The kind and preload setting of the old entry are passed on, so the replacement is treated
    // like the sound it replaces.
    if (file != nullptr) Sound_Replace(index, file, sound->kind, sound->preload);
}

BUILTIN_DEFINITION(action_replace_background) {
    const int32_t index = QBGetInt32(args, 0);
    const CBackground* b = Background_Data(index);
    const char* file = ReplacementFile(b != nullptr, args, 1);
    if (file != nullptr) Background_Replace(index, file, b->transparent, b->smooth, b->preload);
}

// ---- Tests -----------------------------------------------------------------------------------

BUILTIN_DEFINITION(action_if_empty) {
    // The test needs an instance to place, so without one it writes false instead of leaving an
    // old value in the result.
    if (self == nullptr) return SetBool(result, false);
    const float x = RelX(self, args, 0), y = RelY(self, args, 1);
    // Argument 2 chooses the question asked at the target point: 0 uses Collision_PlaceFree, any
    // other number Collision_PlaceEmpty.
    SetBool(result, QBGetInt32(args, 2) == 0 ? Collision_PlaceFree(self, x, y) : Collision_PlaceEmpty(self, x, y));
}

BUILTIN_DEFINITION(action_if_collision) {
    if (self == nullptr) return SetBool(result, false);
    const float x = RelX(self, args, 0), y = RelY(self, args, 1);
    SetBool(result, QBGetInt32(args, 2) == 0 ? !Collision_PlaceEmpty(self, x, y) : !Collision_PlaceFree(self, x, y));
}

BUILTIN_DEFINITION(action_if_object) {
    if (self == nullptr) return SetBool(result, false);
    SetBool(result, Collision_PlaceMeeting(self, Instance_TargetArgument(args, 0), RelX(self, args, 1), RelY(self, args, 2)));
}

// operation 1: smaller, 2: larger, anything else: equal.
bool Compare(double value, double with, int32_t operation) {
    if (operation == 1) return value < with;
    if (operation == 2) return value > with;
    // Equality is exact, with no tolerance, so a health value reached by adding fractions may miss
    // the number it is compared with: 0.1 + 0.2 does not equal 0.3 in doubles.
    return value == with;
}

BUILTIN_DEFINITION(action_if_number) {
    SetBool(result, Compare(Instance_Count(Instance_TargetArgument(args, 0)), QBGetReal(args, 1), QBGetInt32(args, 2)));
}

BUILTIN_DEFINITION(action_if_question) {
    const std::string text = Action_Text(args[0]);
    // The main window's Yes/No box; headless, or without a box, the answer is no.
    static const char* const kAnswers[] = {"Yes", "No"};
    // Answers are numbered by their place in kAnswers, so 0 is Yes, and any other return counts as
    // no. Changing the order of the two texts would invert the result.
    SetBool(result, Window_MessageBoxButtons("", text.c_str(), kAnswers, 2) == 0);
    IO_Clear();
}

BUILTIN_DEFINITION(action_if_dice) {
    const double sides = QBGetReal(args, 0);
    // One side or fewer is a certain yes and uses up no random number.
    if (sides <= 1) return SetBool(result, true);
    // Working in thousandths keeps fractional sides meaningful: 2.5 sides gives 2500.
    const int32_t n = Real_ToInteger<int32_t, OutOfRange::Nearest>(std::round(sides * 1000));
    // The draw runs from 0 to n - 1. For 6 sides n is 6000, and the values 0 to 1000 answer true,
    // which is 1001 of 6000 or about one in six.
    SetBool(result, Random_Int(n) <= 1000);
}

BUILTIN_DEFINITION(action_if_mouse) {
    const int32_t button = QBGetInt32(args, 0);
    if (button >= 1 && button <= 3) {
        // A button counts while it is held and also at its release.
        return SetBool(result, IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0));
    }
    // Any number outside 1 to 3 asks the reverse question: true when no button is reported.
    SetBool(result, IO_GetMouseButton(0) == 0);
}

// A coordinate is aligned when it lies within 0.001 of a multiple of the snap.
bool Aligned(float coordinate, double snap) {
    // A snap of 0 or below means no grid on that axis, so every coordinate counts as aligned; this
    // also keeps the division below away from 0.
    if (snap <= 0) return true;
    // Rounding to the nearest multiple accepts a small error on either side: 31.9995 with snap 16
    // is compared with 32, differs by 0.0005 and passes, while 33 differs by 1 and fails.
    return std::fabs(coordinate - snap * std::round(coordinate / snap)) < 0.001;
}

BUILTIN_DEFINITION(action_if_aligned) {
    if (self == nullptr) return SetBool(result, false);
    SetBool(result, Aligned(self->x, QBGetReal(args, 0)) && Aligned(self->y, QBGetReal(args, 1)));
}

BUILTIN_DEFINITION(action_if_variable) {
    const TypedValue &a = args[0], &b = args[1];
    // Values of different kinds are not converted to each other, so the number 5 and the text "5"
    // are reported as not comparable.
    if (a.kind != b.kind) {
        Report("Cannot compare arguments.");
        return SetBool(result, false);
    }
    double d;
    if (a.Kind() == VALUE_STRING) {
        // Texts are reduced to a sign in d so that the switch below serves both kinds. The same
        // text object, or two nulls, count as equal; a single null gives 1, which is unequal and
        // counts as larger on either side.
        if (a.str == b.str) d = 0;
        else if (a.str == nullptr || b.str == nullptr) d = 1;
        else {
            // Digits are compared as characters, not as numbers: "10" comes before "9".
            const int c = std::strcmp(a.str->text, b.str->text);  // bytes compared as unsigned
            d = c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    } else {
        d = a.real - b.real;
    }
    bool answer;
    // These codes go further than those of Compare: 3 and 4 mean at most and at least here, while
    // Compare treats them as equality.
    switch (QBGetInt32(args, 2)) {
        case 1: answer = d < 0; break;
        case 2: answer = d > 0; break;
        case 3: answer = d <= 0; break;
        case 4: answer = d >= 0; break;
        default: answer = d == 0; break;
    }
    SetBool(result, answer);
}

BUILTIN_DEFINITION(action_if) {
    // What the result held is released before it is overwritten. The argument then becomes the
    // answer unchanged, so a text stays a text and is not turned into 1 or 0.
    TypedValue_Free(result);
    result.Assign(args[0]);
}

BUILTIN_DEFINITION(action_inherited) {
    if (self == nullptr) return;
    // The parent is looked up from the object type whose handler is running, not from the
    // instance's own type. If C inherits from B and B from A, a C instance in B's handler must go
    // on to A; starting from C would find B again and recurse up to the nesting limit.
    const CObjectType* running = Object_Lookup(g_CurrentEventObject);
    // Nothing runs when the object type or its parent does not exist, so a call at the top of the
    // ancestry is harmless.
    if (running == nullptr || Object_Lookup(running->parentIndex) == nullptr) return;
    // The type and number are those of the running event, and the call passes the room-change
    // guard and counts as one more nested handler.
    PerformEventOfObject(self, other, running->parentIndex, g_CurrentEventType, g_CurrentEventNumber);
}

// Exactly five arguments reach the script, whatever it uses; a missing script runs nothing.
BUILTIN_DEFINITION(action_execute_script) {
    TypedValue passed[5];
    // Argument 0 is the script index, so the script's five values come from places 1 to 5. Each
    // slot is reset before it is assigned and freed after the call, which gives back whatever the
    // copies held.
    for (int i = 0; i < 5; ++i) {
        TypedValue_Reset(passed[i]);
        passed[i].Assign(args[i + 1]);
    }
    Script_Perform(QBGetInt32(args, 0), self, other, 5, &result, passed);
    for (TypedValue& v : passed) TypedValue_Free(v);
}

// ---- Score, lives, health and caption --------------------------------------------------------

BUILTIN_DEFINITION(action_set_score) {
    const int32_t value = QBGetInt32(args, 0);
    // A relative score saturates at the int32 limits: adding 10 to 2147483647 leaves it there
    // instead of wrapping to a negative score.
    g_Score = g_ArgumentRelative ? Int32_AddSaturate(g_Score, value) : value;
}
// The score is compared with a real number, so 10 is larger than 9.5; action_if_life reads its
// number as an integer instead.
BUILTIN_DEFINITION(action_if_score) { SetBool(result, Compare(g_Score, QBGetReal(args, 0), QBGetInt32(args, 1))); }

// The "no more lives" event (other 6) runs once, when the lives drop to 0 or below.
BUILTIN_DEFINITION(action_set_life) {
    const int32_t value = QBGetInt32(args, 0), before = g_Lives;
    g_Lives = g_ArgumentRelative ? Int32_AddSaturate(before, value) : value;
    // The earlier value decides whether the event runs: going from 1 to 0 triggers it, going from
    // 0 to -1 does not. The new count is stored first, so handlers see it and may raise it again.
    // While a room change is pending, the lives change but no event runs.
    if (before > 0 && g_Lives <= 0) PerformEventForAll(EV_OTHER, 6);
}
BUILTIN_DEFINITION(action_if_life) { SetBool(result, Compare(g_Lives, QBGetInt32(args, 0), QBGetInt32(args, 1))); }

// The "no more health" event (other 9) likewise; health is not clamped.
BUILTIN_DEFINITION(action_set_health) {
    const double value = QBGetReal(args, 0), before = g_Health;
    // Health is a double and is added without saturation; 10 with a relative -15 is kept as -5.
    g_Health = g_ArgumentRelative ? before + value : value;
    if (before > 0 && g_Health <= 0) PerformEventForAll(EV_OTHER, 9);
}
BUILTIN_DEFINITION(action_if_health) { SetBool(result, Compare(g_Health, QBGetReal(args, 0), QBGetInt32(args, 1))); }

// A new holder with a copy of the value's text in place of the old one.
void SetCaption(RefString*& holder, const TypedValue& value) {
    TextBuffer text;
    TextBuffer_Init(text, 32);
    TypedValue_ToText(text, value);
    // The new holder is filled before the old one is released, so a value that refers to the
    // current caption can still be read. Replacing the holder also leaves the old text unchanged
    // for others that share it.
    auto* copy = new RefString;
    copy->Init(text.start);
    TextBuffer_Free(text);
    RefString_Release(holder);
    holder = copy;
}

BUILTIN_DEFINITION(action_set_caption) {
    // Flags and captions alternate in the arguments: 0, 2 and 4 say what is shown, 1, 3 and 5 give
    // the texts. The captions are replaced even when their flag is off.
    g_ScoreDisplaySet = true;
    g_ShowScore = QBGetBool(args, 0);
    g_ShowLives = QBGetBool(args, 2);
    g_ShowHealth = QBGetBool(args, 4);
    SetCaption(g_CaptionScore, args[1]);
    SetCaption(g_CaptionLives, args[3]);
    SetCaption(g_CaptionHealth, args[5]);
}

BUILTIN_DEFINITION(action_highscore_clear) { HighscoreClear(); }

// ---- CD audio, window, web page, snapshot ----------------------------------------------------

BUILTIN_DEFINITION(action_cd_play) { CdAudioPlay(QBGetInt32(args, 0), QBGetInt32(args, 1)); }
BUILTIN_DEFINITION(action_cd_stop) { CdAudioStop(); }
BUILTIN_DEFINITION(action_cd_pause) { CdAudioPause(); }
BUILTIN_DEFINITION(action_cd_resume) { CdAudioResume(); }
BUILTIN_DEFINITION(action_cd_present) { SetBool(result, CdAudioPresent()); }
BUILTIN_DEFINITION(action_cd_playing) { SetBool(result, CdAudioIsPlaying()); }

BUILTIN_DEFINITION(action_set_cursor) {
    const bool show = QBGetInt32(args, 1) > 0;
    // The sprite index is stored without checking that the sprite exists. The visibility choice
    // goes both to the game options and to the window, where 0 shows the system cursor and -1
    // hides it.
    g_CursorSprite = QBGetInt32(args, 0);
    g_GameOptions.showCursor = show;
    Window_SetCursor(show ? 0 : -1);
}

// Only http, https and mailto addresses are opened (never through a shell).
BUILTIN_DEFINITION(action_webpage) {
    const char* address = QBGetString(args, 0);
    // The null test comes first so that the platform call gets a real address; a missing address
    // and a failed opening give the same report.
    if (address == nullptr || !Platform_OpenUrl(address)) Report("Failed to open the webpage.");
}

BUILTIN_DEFINITION(action_fullscreen) {
    const int32_t option = QBGetInt32(args, 0);
    // Option 1 selects windowed mode and 2 full screen; any other number switches to the opposite
    // of the current mode.
    Window_SetFullscreen(option == 1 ? false : option == 2 ? true : !Window_GetFullscreen());
}

BUILTIN_DEFINITION(action_snapshot) {
    const char* file = QBGetString(args, 0);
    Command_SaveScreen(file != nullptr ? file : "");
}

// The registry order of the group. Rows with Builtin_Placeholder are filled in
// by the layer that owns them: the drawing actions and action_sleep by the
// drawing layer.
constexpr TBuiltinFunction kDraw = Builtin_Placeholder;

// Each row gives the script name, the handler and its argument count. Handlers index args without
// checking, so the count must cover the highest index they read: action_set_caption reads args[5]
// and needs 6. Handlers made with INSTANCE_ACTION are all listed through ActsOnSelf, and a new one
// belongs there too. Both spellings of colour share one handler.
constexpr BuiltinRow kActions[] = {
    {"action_path_old", F_action_nothing, 3, 0},
    ActsOnSelf({"action_set_sprite", F_action_set_sprite, 2, 0}),
    {"action_draw_font", F_action_nothing, 1, 0},
    {"action_draw_font_old", F_action_nothing, 6, 0},
    {"action_fill_color", F_action_nothing, 1, 0},
    {"action_fill_colour", F_action_nothing, 1, 0},
    {"action_line_color", F_action_nothing, 1, 0},
    {"action_line_colour", F_action_nothing, 1, 0},
    {"action_highscore", F_action_nothing, 0, 0},
    {"action_set_relative", F_action_set_relative, 1, 0},
    ActsOnSelf({"action_move", F_action_move, 2, 0}),
    ActsOnSelf({"action_set_motion", F_action_set_motion, 2, 0}),
    ActsOnSelf({"action_set_hspeed", F_action_set_hspeed, 1, 0}),
    ActsOnSelf({"action_set_vspeed", F_action_set_vspeed, 1, 0}),
    ActsOnSelf({"action_set_gravity", F_action_set_gravity, 2, 0}),
    ActsOnSelf({"action_set_friction", F_action_set_friction, 1, 0}),
    ActsOnSelf({"action_move_point", F_action_move_point, 3, 0}),
    ActsOnSelf({"action_move_to", F_action_move_to, 2, 0}),
    ActsOnSelf({"action_move_start", F_action_move_start, 0, 0}),
    ActsOnSelf({"action_move_random", F_action_move_random, 2, 0}),
    ActsOnSelf({"action_snap", F_action_snap, 2, 0}),
    ActsOnSelf({"action_wrap", F_action_wrap, 1, 0}),
    ActsOnSelf({"action_reverse_xdir", F_action_reverse_xdir, 0, 0}),
    ActsOnSelf({"action_reverse_ydir", F_action_reverse_ydir, 0, 0}),
    ActsOnSelf({"action_move_contact", F_action_move_contact, 3, 0}),
    ActsOnSelf({"action_bounce", F_action_bounce, 2, 0}),
    ActsOnSelf({"action_path", F_action_path, 4, 0}),
    ActsOnSelf({"action_path_end", F_action_path_end, 0, 0}),
    ActsOnSelf({"action_path_position", F_action_path_position, 1, 0}),
    ActsOnSelf({"action_path_speed", F_action_path_speed, 1, 0}),
    ActsOnSelf({"action_linear_step", F_action_linear_step, 4, 0}),
    ActsOnSelf({"action_potential_step", F_action_potential_step, 4, 0}),
    ActsOnSelf({"action_kill_object", F_action_kill_object, 0, 0}),
    ActsOnSelf({"action_create_object", F_action_create_object, 3, 0}),
    ActsOnSelf({"action_create_object_motion", F_action_create_object_motion, 5, 0}),
    ActsOnSelf({"action_create_object_random", F_action_create_object_random, 6, 0}),
    ActsOnSelf({"action_change_object", F_action_change_object, 2, 0}),
    ActsOnSelf({"action_kill_position", F_action_kill_position, 2, 0}),
    ActsOnSelf({"action_sprite_set", F_action_sprite_set, 3, 0}),
    ActsOnSelf({"action_sprite_transform", F_action_sprite_transform, 4, 1}),
    ActsOnSelf({"action_sprite_color", F_action_sprite_color, 2, 1}),
    ActsOnSelf({"action_sprite_colour", F_action_sprite_color, 2, 1}),
    {"action_sound", F_action_sound, 2, 0},
    {"action_end_sound", F_action_end_sound, 1, 0},
    {"action_if_sound", F_action_if_sound, 1, 0},
    {"action_another_room", F_action_another_room, 1, 0},
    {"action_current_room", F_action_current_room, 0, 0},
    {"action_previous_room", F_action_previous_room, 0, 0},
    {"action_next_room", F_action_next_room, 0, 0},
    {"action_if_previous_room", F_action_if_previous_room, 0, 0},
    {"action_if_next_room", F_action_if_next_room, 0, 0},
    ActsOnSelf({"action_set_alarm", F_action_set_alarm, 2, 0}),
    {"action_sleep", kDraw, 2, 0},
    ActsOnSelf({"action_set_timeline", F_action_set_timeline, 2, 0}),
    ActsOnSelf({"action_set_timeline_position", F_action_set_timeline_position, 1, 0}),
    ActsOnSelf({"action_set_timeline_speed", F_action_set_timeline_speed, 1, 0}),
    ActsOnSelf({"action_timeline_set", F_action_timeline_set, 4, 0}),
    ActsOnSelf({"action_timeline_start", F_action_timeline_start, 0, 0}),
    ActsOnSelf({"action_timeline_pause", F_action_timeline_pause, 0, 0}),
    ActsOnSelf({"action_timeline_stop", F_action_timeline_stop, 0, 0}),
    {"action_message", F_action_message, 1, 0},
    {"action_show_info", F_action_show_info, 0, 0},
    {"action_show_video", F_action_show_video, 3, 1},
    {"action_end_game", F_action_end_game, 0, 0},
    {"action_restart_game", F_action_restart_game, 0, 0},
    {"action_save_game", F_action_save_game, 1, 0},
    {"action_load_game", F_action_load_game, 1, 0},
    {"action_replace_sprite", F_action_replace_sprite, 3, 1},
    {"action_replace_sound", F_action_replace_sound, 2, 1},
    {"action_replace_background", F_action_replace_background, 2, 1},
    ActsOnSelf({"action_if_empty", F_action_if_empty, 3, 0}),
    ActsOnSelf({"action_if_collision", F_action_if_collision, 3, 0}),
    {"action_if", F_action_if, 1, 0},
    {"action_if_number", F_action_if_number, 3, 0},
    ActsOnSelf({"action_if_object", F_action_if_object, 3, 0}),
    {"action_if_question", F_action_if_question, 1, 0},
    {"action_if_dice", F_action_if_dice, 1, 0},
    {"action_if_mouse", F_action_if_mouse, 1, 0},
    ActsOnSelf({"action_if_aligned", F_action_if_aligned, 2, 0}),
    {"action_execute_script", F_action_execute_script, 6, 0},
    ActsOnSelf({"action_inherited", F_action_inherited, 0, 0}),
    {"action_if_variable", F_action_if_variable, 3, 0},
    {"action_draw_variable", kDraw, 3, 0},
    {"action_set_score", F_action_set_score, 1, 0},
    {"action_if_score", F_action_if_score, 2, 0},
    {"action_draw_score", kDraw, 3, 0},
    {"action_highscore_show", kDraw, 11, 0},
    {"action_highscore_clear", F_action_highscore_clear, 0, 0},
    {"action_set_life", F_action_set_life, 1, 0},
    {"action_if_life", F_action_if_life, 2, 0},
    {"action_draw_life", kDraw, 3, 0},
    {"action_draw_life_images", kDraw, 3, 0},
    {"action_set_health", F_action_set_health, 1, 0},
    {"action_if_health", F_action_if_health, 2, 0},
    {"action_draw_health", kDraw, 6, 0},
    {"action_set_caption", F_action_set_caption, 6, 0},
    {"action_partsyst_create", F_action_partsyst_create, 1, 1},
    {"action_partsyst_destroy", F_action_partsyst_destroy, 0, 1},
    {"action_partsyst_clear", F_action_partsyst_clear, 0, 1},
    {"action_parttype_create_old", F_action_parttype_create_old, 6, 1},
    {"action_parttype_create", F_action_parttype_create, 6, 1},
    {"action_parttype_color", F_action_parttype_color, 6, 1},
    {"action_parttype_colour", F_action_parttype_color, 6, 1},
    {"action_parttype_life", F_action_parttype_life, 3, 1},
    {"action_parttype_speed", F_action_parttype_speed, 6, 1},
    {"action_parttype_gravity", F_action_parttype_gravity, 3, 1},
    {"action_parttype_secondary", F_action_parttype_secondary, 5, 1},
    {"action_partemit_create", F_action_partemit_create, 6, 1},
    {"action_partemit_destroy", F_action_partemit_destroy, 1, 1},
    {"action_partemit_burst", F_action_partemit_burst, 3, 1},
    {"action_partemit_stream", F_action_partemit_stream, 3, 1},
    {"action_cd_play", F_action_cd_play, 2, 1},
    {"action_cd_stop", F_action_cd_stop, 0, 1},
    {"action_cd_pause", F_action_cd_pause, 0, 1},
    {"action_cd_resume", F_action_cd_resume, 0, 1},
    {"action_cd_present", F_action_cd_present, 0, 1},
    {"action_cd_playing", F_action_cd_playing, 0, 1},
    {"action_set_cursor", F_action_set_cursor, 2, 1},
    {"action_webpage", F_action_webpage, 1, 1},
    {"action_draw_sprite", kDraw, 4, 0},
    {"action_draw_background", kDraw, 4, 0},
    {"action_draw_text", kDraw, 3, 0},
    {"action_draw_text_transformed", kDraw, 6, 1},
    {"action_draw_rectangle", kDraw, 5, 0},
    {"action_draw_gradient_hor", kDraw, 6, 1},
    {"action_draw_gradient_vert", kDraw, 6, 1},
    {"action_draw_ellipse", kDraw, 5, 0},
    {"action_draw_ellipse_gradient", kDraw, 6, 1},
    {"action_draw_line", kDraw, 4, 0},
    {"action_draw_arrow", kDraw, 5, 0},
    {"action_color", kDraw, 1, 0},
    {"action_colour", kDraw, 1, 0},
    {"action_font", kDraw, 2, 0},
    {"action_fullscreen", F_action_fullscreen, 1, 0},
    {"action_snapshot", F_action_snapshot, 1, 1},
    {"action_effect", F_action_effect, 6, 1},
};

}  // namespace

// Registers the rows with placeholders as well, so it has to run before the drawing layer fills
// those in.
void InitActionFunctions() {
    Function_AddTable(kActions);
}
