// The rows over the current room: its size, caption, speed, persistence and
// colour, its eight background records, its eight view records and its list
// of instances. Without a current room the getters read 0 and the setters
// change nothing.
#include <cstring>

#include "asset/Background_Main.h"
#include "core/Code_Variable.h"
#include "core/Common_Text.h"
#include "core/MemoryManager.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn.h"
#include "world/Variable_BuiltIn_Value.h"
#include "core/Error_Report.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

using namespace builtinvar;

// A field as a real, and a real stored into a field by the field's kind:
// flags as flags, integers rounded, floats narrowed to single.
double Read(bool field) { return field ? 1 : 0; }
double Read(int32_t field) { return field; }
double Read(float field) { return field; }
void Store(bool& field, double d) { field = Flag(d); }
void Store(int32_t& field, double d) { field = Rounded(d); }
void Store(float& field, double d) { field = Single(d); }

// ---- the room's own settings -----------------------------------------------

template <auto Field>
bool GetRoomField(CInstance*, int32_t, TypedValue* result) {
    return Answer(result, g_RunRoom != nullptr ? Read(g_RunRoom->*Field) : 0);
}

template <auto Field>
bool SetRoomField(CInstance*, int32_t, TypedValue* value) {
    const double d = Real(value);
    if (g_RunRoom != nullptr) Store(g_RunRoom->*Field, d);
    return true;
}

// The colour reads as an unsigned number (red + 256 green + 65536 blue).
bool GetColour(CInstance*, int32_t, TypedValue* result) {
    return Answer(result, g_RunRoom != nullptr ? static_cast<uint32_t>(g_RunRoom->colour) : 0u);
}

bool GetCaption(CInstance*, int32_t, TypedValue* result) {
    return AnswerText(result, g_RunRoom != nullptr ? g_RunRoom->caption : nullptr);
}

// A string's text becomes the caption; any other value leaves none.
bool SetCaption(CInstance*, int32_t, TypedValue* value) {
    if (g_RunRoom == nullptr) return true;
    if (g_RunRoom->caption != nullptr) MemoryManager::Free(g_RunRoom->caption);
    g_RunRoom->caption = nullptr;
    if (value->Kind() == VALUE_STRING) {
        const char* text = TypedValue_GetText(*value);
        g_RunRoom->caption = String_Copy(text != nullptr ? text : "");
    }
    return true;
}

// In game-speed mode the speed lives in the game-speed timer.
bool GetRoomSpeed(CInstance*, int32_t, TypedValue* result) {
    if (g_NewerLayout) return Answer(result, g_GameSpeedTimer.GetFps());
    return Answer(result, g_RunRoom != nullptr ? g_RunRoom->speed : 0);
}

// A speed that rounds below 1 is refused and the old one kept. Otherwise the
// room takes the real truncated (0.6 passes the test and stores 0, which the
// frame driver paces as 1).
bool SetRoomSpeed(CInstance*, int32_t, TypedValue* value) {
    const double d = Real(value);
    if (Rounded(d) < 1) {
        Error_Report("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (g_NewerLayout) {
        g_GameSpeedTimer.SetFps(d);
    } else if (g_RunRoom != nullptr) {
        g_RunRoom->speed = Real_ToInt32(d);
    }
    return true;
}

bool GetInstanceCount(CInstance*, int32_t, TypedValue* result) {
    return Answer(result, g_RunRoom != nullptr ? g_RunRoom->active.count : 0);
}

// The id of the instance at that position of the active list; noone (-4)
// without an index or past the end.
bool GetInstanceId(CInstance*, int32_t index, TypedValue* result) {
    CInstance* instance = g_RunRoom != nullptr ? InstanceList_At(g_RunRoom->active, index) : nullptr;
    return Answer(result, instance != nullptr ? instance->id : TARGET_NOONE);
}

bool GetViewCurrent(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_ViewCurrent); }

// ---- background and view records -------------------------------------------

RoomBackground* Background(int32_t index) {
    return g_RunRoom != nullptr ? &g_RunRoom->backgrounds[Record(index, ROOM_BACKGROUND_COUNT)] : nullptr;
}

RoomView* View(int32_t index) {
    return g_RunRoom != nullptr ? &g_RunRoom->views[Record(index, ROOM_VIEW_COUNT)] : nullptr;
}

template <auto Select, auto Field>
bool GetRecordField(CInstance*, int32_t index, TypedValue* result) {
    auto* record = Select(index);
    return Answer(result, record != nullptr ? Read(record->*Field) : 0);
}

template <auto Select, auto Field>
bool SetRecordField(CInstance*, int32_t index, TypedValue* value) {
    const double d = Real(value);
    if (auto* record = Select(index)) Store(record->*Field, d);
    return true;
}

template <auto Field>
void AddBackgroundRow(const char* name) {
    BuiltinVariable_Add(name, GetRecordField<Background, Field>, SetRecordField<Background, Field>);
}

template <auto Field>
void AddViewRow(const char* name) {
    BuiltinVariable_Add(name, GetRecordField<View, Field>, SetRecordField<View, Field>);
}

// The size of the record's background asset; 0 when it names none.
template <int32_t CBackground::*Size>
bool GetBackgroundSize(CInstance*, int32_t index, TypedValue* result) {
    const RoomBackground* record = Background(index);
    if (record == nullptr || !Background_Exists(record->index)) return Answer(result, 0);
    return Answer(result, Background_Data(record->index)->*Size);
}

}  // namespace

void builtinvar::RegisterRoom() {
    BuiltinVariable_Add("instance_count", GetInstanceCount, nullptr);
    BuiltinVariable_Add("instance_id", GetInstanceId, nullptr);
    BuiltinVariable_Add("room_width", GetRoomField<&CRoom::width>, SetRoomField<&CRoom::width>);
    BuiltinVariable_Add("room_height", GetRoomField<&CRoom::height>, SetRoomField<&CRoom::height>);
    BuiltinVariable_Add("room_caption", GetCaption, SetCaption);
    BuiltinVariable_Add("room_speed", GetRoomSpeed, SetRoomSpeed);
    BuiltinVariable_Add("room_persistent", GetRoomField<&CRoom::persistent>, SetRoomField<&CRoom::persistent>);
    BuiltinVariable_Add("background_color", GetColour, SetRoomField<&CRoom::colour>);
    BuiltinVariable_Add("background_showcolor", GetRoomField<&CRoom::showColour>, SetRoomField<&CRoom::showColour>);
    BuiltinVariable_Add("background_colour", GetColour, SetRoomField<&CRoom::colour>);
    BuiltinVariable_Add("background_showcolour", GetRoomField<&CRoom::showColour>, SetRoomField<&CRoom::showColour>);
    AddBackgroundRow<&RoomBackground::visible>("background_visible");
    AddBackgroundRow<&RoomBackground::foreground>("background_foreground");
    AddBackgroundRow<&RoomBackground::index>("background_index");
    AddBackgroundRow<&RoomBackground::x>("background_x");
    AddBackgroundRow<&RoomBackground::y>("background_y");
    BuiltinVariable_Add("background_width", GetBackgroundSize<&CBackground::width>, nullptr);
    BuiltinVariable_Add("background_height", GetBackgroundSize<&CBackground::height>, nullptr);
    AddBackgroundRow<&RoomBackground::tileH>("background_htiled");
    AddBackgroundRow<&RoomBackground::tileV>("background_vtiled");
    AddBackgroundRow<&RoomBackground::xscale>("background_xscale");
    AddBackgroundRow<&RoomBackground::yscale>("background_yscale");
    AddBackgroundRow<&RoomBackground::hspeed>("background_hspeed");
    AddBackgroundRow<&RoomBackground::vspeed>("background_vspeed");
    AddBackgroundRow<&RoomBackground::blend>("background_blend");
    AddBackgroundRow<&RoomBackground::alpha>("background_alpha");
    BuiltinVariable_Add("view_enabled", GetRoomField<&CRoom::viewsEnabled>, SetRoomField<&CRoom::viewsEnabled>);
    BuiltinVariable_Add("view_current", GetViewCurrent, nullptr);
    AddViewRow<&RoomView::visible>("view_visible");
    AddViewRow<&RoomView::x>("view_xview");
    AddViewRow<&RoomView::y>("view_yview");
    AddViewRow<&RoomView::width>("view_wview");
    AddViewRow<&RoomView::height>("view_hview");
    AddViewRow<&RoomView::portX>("view_xport");
    AddViewRow<&RoomView::portY>("view_yport");
    AddViewRow<&RoomView::portWidth>("view_wport");
    AddViewRow<&RoomView::portHeight>("view_hport");
    AddViewRow<&RoomView::angle>("view_angle");
    AddViewRow<&RoomView::borderH>("view_hborder");
    AddViewRow<&RoomView::borderV>("view_vborder");
    AddViewRow<&RoomView::speedH>("view_hspeed");
    AddViewRow<&RoomView::speedV>("view_vspeed");
    AddViewRow<&RoomView::follow>("view_object");
    AddViewRow<&RoomView::surfaceId>("view_surface_id");
    AddViewRow<&RoomView::cameraId>("view_camera");
}
