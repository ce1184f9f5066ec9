// The global rows: room and game flow, the game's identity and folders,
// mouse and keyboard, score display, time, events and errors. They ignore
// the instance and read or write run-wide state.
#include <cstring>
#include <ctime>
#include <string>

#include "core/Code_Variable.h"
#include "core/Common_Text.h"
#include "core/Common_Utf8.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/File_Area.h"
#include "gfx/Surface_Main.h"
#include "data/File_Support.h"
#include "world/Event_Dispatch.h"
#include "world/Function_Date.h"
#include "world/Variable_BuiltIn.h"
#include "world/Variable_BuiltIn_Value.h"
#include "core/Game_Header.h"
#include "world/Graphics_WindowView.h"
#include "input/IO_Main.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"
#include "platform/system/Platform_Executable.h"
#include "world/World_Seams.h"

// Answers and takes the run-wide variables that game code reads and writes by name. Each row pairs
// a getter, which turns a global or the answer of another layer into a typed value, with a setter,
// or with null where the row cannot be assigned. Setters convert the value first, mostly by
// rounding or by the flag rule, then store it in the same global or hand it to the layer that owns
// it. The instance argument goes unused, so these rows work without one. Variables_RegisterGlobal
// puts the pairs in the table in a fixed order, and working_directory holds a folder only after
// WorkingDirectory_Init has run.
float g_FpsReal = 0.0f;
int32_t g_IapData = -1;
// Assigning false to show_score sets this too: it records that an assignment took place, not which
// value was given.
bool g_ScoreDisplaySet = false;


namespace {

using namespace builtinvar;

// Both numbers are passed to PerformEventForAll as the event number under EV_OTHER, so they must
// match the numbering of the events in the game data.
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;

std::string g_WorkingDirectory;
// Kept apart from the text because an empty folder is a valid outcome; testing the string for
// emptiness would let a second call replace it.
bool g_WorkingDirectorySet = false;

// ---- markers and the debug switch --------------------------------------------

bool GetDebugMode(CInstance*, int32_t, TypedValue* result) { return Answer(result, (g_GameHeader.debug & 1) ? 0 : 1); }

// The marker is a pointer value with the address -1, which keeps it distinct from pointer_null,
// whose address is 0.
bool GetPointerInvalid(CInstance*, int32_t, TypedValue* result) {
    // The result may still hold a shared value from an earlier use. It is released first, since
    // the plain assignment below overwrites the record.
    TypedValue_Free(*result);
    *result = TypedValue_FromPtr(reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    return true;
}

// This answers a value of pointer kind that holds address 0; it is neither the undefined value nor
// the value of kind VALUE_NULL that the next two getters give.
bool GetPointerNull(CInstance*, int32_t, TypedValue* result) {
    TypedValue_Free(*result);
    *result = TypedValue_FromPtr(nullptr);
    return true;
}

bool GetUndefined(CInstance*, int32_t, TypedValue* result) {
    // Freeing is the whole answer: a released value is left undefined, which the getters of
    // missing script arguments rely on as well.
    TypedValue_Free(*result);
    return true;
}

bool GetNull(CInstance*, int32_t, TypedValue* result) {
    TypedValue_Free(*result);
    // Only the kind is written, after the release, so a reader must go by the kind and not look at
    // the payload.
    result->kind = VALUE_NULL;
    return true;
}

// ---- room and game flow ------------------------------------------------------

bool GetRoom(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_RunRoomIndex); }

// The room changes after the step; a number that names no room stops the run.
bool SetRoom(CInstance*, int32_t, TypedValue* value) {
    // Payload takes the number of a real or a bool directly and converts other kinds. Rounded then
    // picks the nearest integer, so 2.6 asks for room 3 and the tie 2.5 for room 2.
    Command_GotoRoom(Rounded(Payload(value)));
    return true;
}

bool GetRoomFirst(CInstance*, int32_t, TypedValue* result) { return Answer(result, Room_First()); }
bool GetRoomLast(CInstance*, int32_t, TypedValue* result) { return Answer(result, Room_Last()); }

bool GetTransitionKind(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_TransitionKind); }

// Room transitions are not drawn: the kind is taken, reported and put back to 0.
bool SetTransitionKind(CInstance*, int32_t, TypedValue* value) {
    g_TransitionKind = Rounded(Payload(value));
    dbg_csol->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    // Since the reset comes before the return, game code that reads transition_kind after
    // assigning it gets 0, whatever it assigned.
    g_TransitionKind = 0;
    return true;
}

bool GetZero(CInstance*, int32_t, TypedValue* result) { return Answer(result, 0); }
// Returning true reports the assignment as done although the value is dropped; false is what the
// other setters return for a refusal, such as writing an argument that was not given.
bool SetIgnored(CInstance*, int32_t, TypedValue*) { return true; }

bool GetScore(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_Score); }
bool SetScore(CInstance*, int32_t, TypedValue* value) {
    // Ties go to the even neighbour, so 2.5 scores 2 and 3.5 scores 4. A number outside the 32-bit
    // range, or one that is not a number, becomes INT32_MIN.
    g_Score = Rounded(Real(value));
    return true;
}

bool GetLives(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_Lives); }

// Dropping from above 0 to 0 or below performs "no more lives" on everyone.
bool SetLives(CInstance*, int32_t, TypedValue* value) {
    // The old count is taken before the store because the event depends on the crossing, not on
    // the new value: going from 1 to 0 fires, while going from 0 to -1 does not.
    const int32_t old = g_Lives;
    g_Lives = Rounded(Real(value));
    // The new count is stored before the event runs, so handlers read it. A handler that assigns
    // lives = 3 starts from 0 or less and therefore does not set off the event again.
    if (old > 0 && g_Lives <= 0) PerformEventForAll(EV_OTHER, kEventNoMoreLives);
    return true;
}

bool GetHealth(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_Health); }

bool SetHealth(CInstance*, int32_t, TypedValue* value) {
    const double old = g_Health;
    // Unlike lives, health is not rounded: an assigned 0.4 is still above 0 and fires nothing,
    // whereas lives = 0.4 becomes 0 and does fire when the count was positive.
    g_Health = Real(value);
    if (old > 0.0 && g_Health <= 0.0) PerformEventForAll(EV_OTHER, kEventNoMoreHealth);
    return true;
}

// ---- identity and folders ----------------------------------------------------

bool GetGameId(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_GameId); }
bool GetEmptyText(CInstance*, int32_t, TypedValue* result) { return AnswerText(result, ""); }

bool GetDisplayName(CInstance*, int32_t, TypedValue* result) {
    const char* name = g_GameHeader.displayName;
    // The fallback is chosen here for a null and for an empty name alike, because AnswerText by
    // itself would turn null into empty text.
    return AnswerText(result, name != nullptr && name[0] != '\0' ? name : "Made with Kestrelan: Forger");
}

bool GetProjectName(CInstance*, int32_t, TypedValue* result) { return AnswerText(result, g_GameHeader.gameName); }
bool GetSaveId(CInstance*, int32_t, TypedValue* result) { return AnswerText(result, GetSaveFolder()); }
bool GetWorkingDirectory(CInstance*, int32_t, TypedValue* result) {
    return AnswerText(result, WorkingDirectory_Get());
}

bool GetTempDirectory(CInstance*, int32_t, TypedValue* result) {
    char* folder = Temp_GetFolder();
    // The answer is made before the block is freed, since it reads the text from there. A null
    // folder answers empty text and leaves nothing to free.
    AnswerText(result, folder);
    if (folder != nullptr) MemoryManager::Free(folder);
    return true;
}

// The program's folder, without a trailing separator.
bool GetProgramDirectory(CInstance*, int32_t, TypedValue* result) {
    // The returned block belongs to this function, which is why it can be edited in place and has
    // to be freed below.
    char* folder = ExtractFilePath(GetExecutablePath());
    const size_t length = std::strlen(folder);
    // The length test keeps the index from going below 0 on an empty path. One separator at most
    // is cut, so "/opt/game/" becomes "/opt/game".
    if (length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) folder[length - 1] = '\0';
    AnswerText(result, folder);
    MemoryManager::Free(folder);
    return true;
}

// ---- mouse, keyboard and cursor ----------------------------------------------

bool GetMouseX(CInstance*, int32_t, TypedValue* result) { return Answer(result, Window_ViewsMouseGetX(0)); }
bool GetMouseY(CInstance*, int32_t, TypedValue* result) { return Answer(result, Window_ViewsMouseGetY(0)); }

bool GetMouseButton(CInstance*, int32_t, TypedValue* result) { return Answer(result, IO_GetMouseButton(0)); }
bool SetMouseButton(CInstance*, int32_t, TypedValue* value) {
    IO_SetMouseButton(Rounded(Real(value)), 0);
    return true;
}

bool GetMouseLastButton(CInstance*, int32_t, TypedValue* result) { return Answer(result, IO_GetLastMouseButton(0)); }
bool SetMouseLastButton(CInstance*, int32_t, TypedValue* value) {
    IO_SetLastMouseButton(Rounded(Real(value)), 0);
    return true;
}

bool GetKeyboardKey(CInstance*, int32_t, TypedValue* result) { return Answer(result, IO_GetCurrentKey()); }
bool SetKeyboardKey(CInstance*, int32_t, TypedValue* value) {
    IO_SetCurrentKey(Rounded(Real(value)));
    return true;
}

bool GetKeyboardLastKey(CInstance*, int32_t, TypedValue* result) { return Answer(result, IO_GetLastKey()); }
bool SetKeyboardLastKey(CInstance*, int32_t, TypedValue* value) {
    IO_SetLastKey(Rounded(Real(value)));
    return true;
}

bool GetKeyboardLastChar(CInstance*, int32_t, TypedValue* result) {
    // A 16-bit code unit takes at most three bytes in UTF-8, which leaves the fourth for the
    // terminator.
    char text[4];
    char* end = text;
    // The encoder moves the end pointer past the bytes it wrote, and the terminator goes exactly
    // there.
    Utf8_EncodeNext(&end, IO_GetLastChar());
    *end = '\0';
    return AnswerText(result, text);
}

// Only the first byte of a text counts; bytes 128 to 255 become the code
// units 0xFF80 to 0xFFFF (the input layer widens them with their sign).
bool SetKeyboardLastChar(CInstance*, int32_t, TypedValue* value) {
    const char* text = TypedValue_StringText(*value);
    // The cast fixes the sign on every platform, as plain char may be unsigned. Byte 0xC3 is -61
    // and becomes 0xFFC3. A value without text, or with empty text, leaves the last character as
    // it was.
    if (text != nullptr && text[0] != '\0') IO_SetLastChar(static_cast<signed char>(text[0]));
    return true;
}

bool GetKeyboardString(CInstance*, int32_t, TypedValue* result) { return AnswerText(result, IO_GetKeyboardString()); }
bool SetKeyboardString(CInstance*, int32_t, TypedValue* value) {
    IO_SetKeyboardString(TypedValue_StringText(*value));
    return true;
}

bool GetCursorSprite(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_CursorSprite); }
bool SetCursorSprite(CInstance*, int32_t, TypedValue* value) {
    g_CursorSprite = Rounded(Real(value));
    return true;
}

// ---- score display -------------------------------------------------------------

bool GetShowScore(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_ShowScore ? 1 : 0); }
bool SetShowScore(CInstance*, int32_t, TypedValue* value) {
    // Set before and regardless of the value; the lives and health switches below have no such
    // record.
    g_ScoreDisplaySet = true;
    g_ShowScore = Flag(Real(value));
    return true;
}
bool GetShowLives(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_ShowLives ? 1 : 0); }
bool SetShowLives(CInstance*, int32_t, TypedValue* value) {
    g_ShowLives = Flag(Real(value));
    return true;
}
bool GetShowHealth(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_ShowHealth ? 1 : 0); }
bool SetShowHealth(CInstance*, int32_t, TypedValue* value) {
    g_ShowHealth = Flag(Real(value));
    return true;
}

// A caption shares the assigned string's holder. Another kind of value is
// kept as its text, so that a caption always holds a string.
void ShareText(RefString*& held, const TypedValue* value) {
    RefString* holder = nullptr;
    // A string value without a holder has nothing to share and takes the conversion path with the
    // other kinds.
    if (value->Kind() == VALUE_STRING && value->str != nullptr) {
        holder = value->str;
        // The caption becomes one more owner of the text, and this count is given back by the
        // release when the caption is next replaced.
        ++holder->refCount;
    } else {
        TextBuffer text;
        TextBuffer_Init(text, 32);
        TypedValue_ToText(text, *value);
        holder = new RefString;
        // The holder has to be filled before the buffer is freed, because its text comes from that
        // buffer.
        holder->Init(text.start);
        TextBuffer_Free(text);
    }
    // Releasing the old holder comes after the new reference is taken. If a caption is assigned
    // its own text and is the sole owner, the count goes 1, 2, 1; in the reverse order it would
    // reach 0 and the holder would be gone before it was stored again.
    RefString_Release(held);
    held = holder;
}

// The template argument is the address of the global pointer, read again at each call, so the
// getter sees the current holder even after a setter has replaced it. A null holder answers empty
// text.
template <RefString** Held>
bool GetHeldText(CInstance*, int32_t, TypedValue* result) {
    return AnswerHolder(result, *Held);
}
template <RefString** Held>
bool SetHeldText(CInstance*, int32_t, TypedValue* value) {
    ShareText(*Held, value);
    return true;
}

// ---- time ------------------------------------------------------------------------

bool GetFps(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_FramesPerSecond); }
bool GetFpsReal(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_FpsReal); }

bool GetCurrentTime(CInstance*, int32_t, TypedValue* result) {
    // The division is done on integers, so the fraction is dropped before the conversion to a
    // real: a clock reading of 1234567 answers 1234.
    return Answer(result, static_cast<double>(static_cast<int64_t>(Timing_Now()) / 1000));
}

// One field of a fresh calendar record of now, in the date built-ins' zone.
template <int std::tm::*Field, int Offset>
bool GetCalendar(CInstance*, int32_t, TypedValue* result) {
    // Each row takes its own record of the time, so game code that reads the minute and then the
    // second can see the two fall on either side of a change.
    std::tm now{};
    // On failure the answer is a bare 0 without the offset, so the year reads 0 and not 1900.
    if (!Date_NowCalendar(&now)) return Answer(result, 0);
    // The offset turns the C library's counting into the calendar's: tm_year 124 plus 1900 gives
    // 2024, and tm_mon 0 plus 1 gives January as 1. Weekdays keep the library's numbers, with
    // Sunday as 0.
    return Answer(result, now.*Field + Offset);
}

// ---- events and errors -------------------------------------------------------

bool GetEventType(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_CurrentEventType); }
bool GetEventNumber(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_CurrentEventNumber); }
bool GetEventObject(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_CurrentEventObject); }

bool GetErrorOccurred(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_ErrorOccurred ? 1 : 0); }
bool SetErrorOccurred(CInstance*, int32_t, TypedValue* value) {
    // Exactly 0.5 sets this one, whereas the flag rule used by the show switches needs a value
    // above 0.5.
    g_ErrorOccurred = Payload(value) >= 0.5;
    return true;
}

bool GetApplicationSurface(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_ApplicationSurface); }

}  // namespace

void WorkingDirectory_Init(const char* gameFile) {
    if (g_WorkingDirectorySet) return;
    // Marked before the path is looked at, so a first call with null or with a bare file name also
    // counts and later calls change nothing.
    g_WorkingDirectorySet = true;
    const std::string path = gameFile != nullptr ? gameFile : "";
    size_t separator = path.find_last_of('/');
    // Backslashes are tried only when the path has no forward slash at all, so "a/b\c.bin" gives
    // "a/".
    if (separator == std::string::npos) separator = path.find_last_of('\\');
    // The extra 1 keeps the separator: in "games/demo/data.bin" the last one is at position 10,
    // and the first 11 characters are "games/demo/".
    g_WorkingDirectory = separator != std::string::npos && separator > 0 ? path.substr(0, separator + 1) : "";
    if (g_WorkingDirectory.empty()) return;
    const std::string rule(73, '#');
    dbg_csol->Output("%s\n", rule.c_str());
    dbg_csol->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory.c_str());
    dbg_csol->Output("%s\n", rule.c_str());
}

// The pointer leads into the string itself, so it must not be kept across WorkingDirectory_Reset
// or a following WorkingDirectory_Init.
const char* WorkingDirectory_Get() { return g_WorkingDirectory.c_str(); }

void WorkingDirectory_Reset() {
    g_WorkingDirectory.clear();
    // Clearing the text alone would not do: with the mark still set, the next
    // WorkingDirectory_Init would return at once and leave the folder empty.
    g_WorkingDirectorySet = false;
}

// Ids follow the order of registration, so moving or inserting a row shifts the ones after it.
// RegisterArguments adds 19 rows and the direct calls here add 54; the rest of BUILTIN_GLOBAL_ROWS
// is left to RegisterRoom, and that constant has to change along with the list.
void Variables_RegisterGlobal() {
    RegisterArguments();
    BuiltinVariable_Add("debug_mode", GetDebugMode, nullptr);
    BuiltinVariable_Add("pointer_invalid", GetPointerInvalid, nullptr);
    BuiltinVariable_Add("pointer_null", GetPointerNull, nullptr);
    BuiltinVariable_Add("undefined", GetUndefined, nullptr);
    BuiltinVariable_Add("null", GetNull, nullptr);
    BuiltinVariable_Add("room", GetRoom, SetRoom);
    BuiltinVariable_Add("room_first", GetRoomFirst, nullptr);
    BuiltinVariable_Add("room_last", GetRoomLast, nullptr);
    BuiltinVariable_Add("transition_kind", GetTransitionKind, SetTransitionKind);
    // Reads answer 0 and assignments are accepted without effect, so game code that sets the steps
    // keeps running.
    BuiltinVariable_Add("transition_steps", GetZero, SetIgnored);
    BuiltinVariable_Add("score", GetScore, SetScore);
    BuiltinVariable_Add("lives", GetLives, SetLives);
    BuiltinVariable_Add("health", GetHealth, SetHealth);
    BuiltinVariable_Add("game_id", GetGameId, nullptr);
    BuiltinVariable_Add("game_guid", GetEmptyText, nullptr);
    BuiltinVariable_Add("game_display_name", GetDisplayName, nullptr);
    BuiltinVariable_Add("game_project_name", GetProjectName, nullptr);
    BuiltinVariable_Add("game_save_id", GetSaveId, nullptr);
    BuiltinVariable_Add("working_directory", GetWorkingDirectory, nullptr);
    BuiltinVariable_Add("temp_directory", GetTempDirectory, nullptr);
    BuiltinVariable_Add("program_directory", GetProgramDirectory, nullptr);
    RegisterRoom();
    BuiltinVariable_Add("mouse_x", GetMouseX, nullptr);
    BuiltinVariable_Add("mouse_y", GetMouseY, nullptr);
    BuiltinVariable_Add("mouse_button", GetMouseButton, SetMouseButton);
    BuiltinVariable_Add("mouse_lastbutton", GetMouseLastButton, SetMouseLastButton);
    BuiltinVariable_Add("keyboard_key", GetKeyboardKey, SetKeyboardKey);
    BuiltinVariable_Add("keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey);
    BuiltinVariable_Add("keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar);
    BuiltinVariable_Add("keyboard_string", GetKeyboardString, SetKeyboardString);
    BuiltinVariable_Add("cursor_sprite", GetCursorSprite, SetCursorSprite);
    BuiltinVariable_Add("show_score", GetShowScore, SetShowScore);
    BuiltinVariable_Add("show_lives", GetShowLives, SetShowLives);
    BuiltinVariable_Add("show_health", GetShowHealth, SetShowHealth);
    BuiltinVariable_Add("caption_score", GetHeldText<&g_CaptionScore>, SetHeldText<&g_CaptionScore>);
    BuiltinVariable_Add("caption_lives", GetHeldText<&g_CaptionLives>, SetHeldText<&g_CaptionLives>);
    BuiltinVariable_Add("caption_health", GetHeldText<&g_CaptionHealth>, SetHeldText<&g_CaptionHealth>);
    BuiltinVariable_Add("fps", GetFps, nullptr);
    BuiltinVariable_Add("fps_real", GetFpsReal, nullptr);
    BuiltinVariable_Add("current_time", GetCurrentTime, nullptr);
    BuiltinVariable_Add("current_year", GetCalendar<&std::tm::tm_year, 1900>, nullptr);
    BuiltinVariable_Add("current_month", GetCalendar<&std::tm::tm_mon, 1>, nullptr);
    BuiltinVariable_Add("current_day", GetCalendar<&std::tm::tm_mday, 0>, nullptr);
    BuiltinVariable_Add("current_weekday", GetCalendar<&std::tm::tm_wday, 0>, nullptr);
    BuiltinVariable_Add("current_hour", GetCalendar<&std::tm::tm_hour, 0>, nullptr);
    BuiltinVariable_Add("current_minute", GetCalendar<&std::tm::tm_min, 0>, nullptr);
    BuiltinVariable_Add("current_second", GetCalendar<&std::tm::tm_sec, 0>, nullptr);
    BuiltinVariable_Add("event_type", GetEventType, nullptr);
    BuiltinVariable_Add("event_number", GetEventNumber, nullptr);
    BuiltinVariable_Add("event_object", GetEventObject, nullptr);
    BuiltinVariable_Add("event_action", GetZero, nullptr);
    BuiltinVariable_Add("secure_mode", GetZero, nullptr);
    BuiltinVariable_Add("error_occurred", GetErrorOccurred, SetErrorOccurred);
    // The last error follows the caption rules: an assigned string is shared, and a number is kept
    // as its text.
    BuiltinVariable_Add("error_last", GetHeldText<&g_ErrorLast>, SetHeldText<&g_ErrorLast>);
    BuiltinVariable_Add("application_surface", GetApplicationSurface, nullptr);
}
