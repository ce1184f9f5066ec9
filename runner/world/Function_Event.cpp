// Performing events by hand, variables by name, alarms, the game speed, the
// debug output built-ins and the generic external call.
#include "world/Function_Event.h"

#include <algorithm>
#include <cstring>

#include "asset/External_Call.h"
#include "core/Argument_Read.h"
#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "world/Event_Dispatch.h"
#include "world/Function_Date.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "core/Error_Report.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "core/RunSettings.h"
#include "world/Variable_Access.h"


namespace {

constexpr int32_t kRowLength = 32000;
constexpr int32_t kExternalArguments = 17;

// ---- variables by name ----------------------------------------------------------

// The flat element index of a by-name access whose indices start at argument
// `first` (count of them 0, 1 or 2); false after reporting an index too large.
bool ElementIndex(TypedValue* args, int first, int count, int32_t* index) {
    *index = 0;
    if (count == 0) return true;
    const int32_t i = QBGetInt32(args, first);
    const int32_t j = count == 2 ? QBGetInt32(args, first + 1) : 0;
    if (i >= kRowLength || j >= kRowLength) {
        Error_Report("Array index >= 32000", false);
        return false;
    }
    // Taken wide: a negative row (as low as -2147483648) gives a negative index, which the access refuses.
    *index = count == 2 ? Integer_Saturate<int32_t>(int64_t{i} * kRowLength + j) : i;
    return true;
}

// Whether the object has a slot for the user variable id: a dense slot array
// is never indexed past its end; a slot map grows on demand.
bool HasSlot(const QBObjectBase* object, int32_t id) {
    if (object == nullptr || id < VARIABLE_ID_FIRST_USER) return false;
    const int32_t slot = id - VARIABLE_ID_FIRST_USER;
    return object->slots == nullptr || slot < object->slotCount;
}

// The variable argument 0 names: a global, or one of the calling instance.
int32_t NamedId(TypedValue* args, bool local) {
    return Variable_IdInScope(QBGetString(args, 0), local ? TARGET_SELF : TARGET_GLOBAL);
}

bool GlobalGet(int32_t id, int32_t index, TypedValue* result) {
    return HasSlot(g_pGlobal, id) && Variable_GlobalGet(id, index, result);
}

bool LocalGet(CInstance* self, int32_t id, int32_t index, TypedValue* result) {
    if (self == nullptr) return false;
    if (id >= VARIABLE_ID_FIRST_USER && !HasSlot(self, id)) return false;
    return Variable_GetById(self, id, index, result);
}

void Read(TypedValue& result, CInstance* self, TypedValue* args, int indices, bool local) {
    int32_t index = 0;
    if (!ElementIndex(args, 1, indices, &index)) return;
    const int32_t id = NamedId(args, local);
    TypedValue value{};
    TypedValue_Reset(value);
    if (local ? LocalGet(self, id, index, &value) : GlobalGet(id, index, &value)) {
        TypedValue_Release(result);
        result = value;
    } else {
        TypedValue_Release(value);
        TypedValue_Release(result);
        Builtin_SetReal(result, 0.0);
    }
}

void Write(CInstance* self, TypedValue* args, int indices, bool local) {
    int32_t index = 0;
    if (!ElementIndex(args, 1, indices, &index)) return;
    const int32_t id = NamedId(args, local);
    TypedValue* value = &args[1 + indices];
    if (local) {
        if (self == nullptr) return;
        if (id >= VARIABLE_ID_FIRST_USER && !HasSlot(self, id)) return;
        Variable_SetById(self, id, index, value);
    } else if (HasSlot(g_pGlobal, id)) {
        Variable_GlobalSet(id, index, value);
    }
}

// Element 0 of a variable that holds no array cannot be read without ending
// the run, so the whole value is looked at first: a variable never set does
// not exist, a plain value does, and an array does when its element 0 reads.
void Exists(TypedValue& result, CInstance* self, TypedValue* args, bool local) {
    const int32_t id = NamedId(args, local);
    TypedValue value{};
    TypedValue_Reset(value);
    bool read = local ? LocalGet(self, id, ARRAY_INDEX_NO_INDEX, &value) : GlobalGet(id, ARRAY_INDEX_NO_INDEX, &value);
    if (read && value.Kind() == VALUE_UNSET) read = false;
    if (read && value.Kind() == VALUE_ARRAY) {
        TypedValue element{};
        TypedValue_Reset(element);
        read = TypedValue_GetIndexed(element, value, 0);
        TypedValue_Release(element);
    }
    TypedValue_Release(value);
    Builtin_SetReal(result, read ? 1.0 : 0.0);
}

}  // namespace

// ---- events -----------------------------------------------------------------------

BUILTIN_DEFINITION(event_perform) {
    if (self != nullptr) PerformEventOnInstance(self, other, QBGetInt32(args, 0), QBGetInt32(args, 1));
}

BUILTIN_DEFINITION(event_user) {
    if (self != nullptr) PerformEventOnInstance(self, other, EV_OTHER, Int32_AddSaturate(QBGetInt32(args, 0), 10));
}

BUILTIN_DEFINITION(event_perform_object) {
    if (self != nullptr) {
        PerformEventOfObject(self, other, QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2));
    }
}

// The handler's own object is recorded by the dispatch, so a handler reached
// through event_inherited passes on to the next ancestor.
BUILTIN_DEFINITION(event_inherited) {
    if (self == nullptr || !Object_Exists(g_CurrentEventObject)) return;
    const int32_t parent = Object_Lookup(g_CurrentEventObject)->parentIndex;
    if (!Object_Exists(parent)) return;
    PerformEventOfObject(self, other, parent, g_CurrentEventType, g_CurrentEventNumber);
}

// ---- variables --------------------------------------------------------------------

BUILTIN_DEFINITION(variable_global_exists) { Exists(result, self, args, false); }
BUILTIN_DEFINITION(variable_global_get) { Read(result, self, args, 0, false); }
BUILTIN_DEFINITION(variable_global_array_get) { Read(result, self, args, 1, false); }
BUILTIN_DEFINITION(variable_global_array2_get) { Read(result, self, args, 2, false); }
BUILTIN_DEFINITION(variable_global_set) { Write(self, args, 0, false); }
BUILTIN_DEFINITION(variable_global_array_set) { Write(self, args, 1, false); }
BUILTIN_DEFINITION(variable_global_array2_set) { Write(self, args, 2, false); }
BUILTIN_DEFINITION(variable_local_exists) { Exists(result, self, args, true); }
BUILTIN_DEFINITION(variable_local_get) { Read(result, self, args, 0, true); }
BUILTIN_DEFINITION(variable_local_array_get) { Read(result, self, args, 1, true); }
BUILTIN_DEFINITION(variable_local_array2_get) { Read(result, self, args, 2, true); }
BUILTIN_DEFINITION(variable_local_set) { Write(self, args, 0, true); }
BUILTIN_DEFINITION(variable_local_array_set) { Write(self, args, 1, true); }
BUILTIN_DEFINITION(variable_local_array2_set) { Write(self, args, 2, true); }

// ---- alarms -----------------------------------------------------------------------

BUILTIN_DEFINITION(alarm_set) {
    if (self != nullptr) self->SetAlarm(QBGetInt32(args, 0), QBGetInt32(args, 1));
}

BUILTIN_DEFINITION(alarm_get) {
    Builtin_SetReal(result, self != nullptr ? self->GetAlarm(QBGetInt32(args, 0)) : -1.0);
}

// ---- game speed -------------------------------------------------------------------

BUILTIN_DEFINITION(game_set_speed) {
    const double speed = QBGetReal(args, 0);
    const int32_t type = QBGetInt32(args, 1);
    if (speed < 0.0) {
        Error_Show("game_set_speed() - game time can't run backwards", false);
        return;
    }
    if (speed == 0.0) {
        g_GameSpeedTimer.SetFps(0.0);
    } else if (type == 0) {
        g_GameSpeedTimer.SetFps(speed);
    } else if (type == 1) {
        g_GameSpeedTimer.SetFps(1000000.0 / speed);
    }
}

// 0 while the timer measures the clock instead of keeping a fixed rate.
BUILTIN_DEFINITION(game_get_speed) {
    const double rate = g_GameSpeedTimer.rate;
    if (!(rate > 0.0)) {
        Builtin_SetReal(result, 0.0);
        return;
    }
    Builtin_SetReal(result, QBGetInt32(args, 0) == 0 ? g_GameSpeedTimer.GetFps() : 1000000.0 / rate);
}

// ---- debug output -----------------------------------------------------------------

BUILTIN_DEFINITION(show_debug_message) {
    if (args[0].Kind() == VALUE_STRING) {
        rel_csol->Output("%s\n", QBGetString(args, 0));
        return;
    }
    TextBuffer text;
    TextBuffer_Init(text, 256);
    TypedValue_ToText(text, args[0]);
    rel_csol->Output("%s\n", text.start);
    TextBuffer_Free(text);
}

BUILTIN_DEFINITION(show_debug_overlay) {
    if (QBGetBool(args, 0)) {
        g_DebugOverlayFlags |= DEBUG_OVERLAY_FPS;
    } else {
        g_DebugOverlayFlags &= ~DEBUG_OVERLAY_FPS;
    }
}

BUILTIN_DEFINITION(debug_event) {
    const char* text = QBGetText(args, 0);
    MemoryManager::LogEvent("%s", text);
    if (std::strncmp(text, "DumpMemory", 6) == 0) MemoryManager::ReportTotal();
}

// ---- external calls ---------------------------------------------------------------

BUILTIN_DEFINITION(external_call) {
    const int32_t id = argc > 0 ? QBGetInt32(args, 0) : -1;
    if (id < 0) {
        TypedValue_Release(result);
        Builtin_SetReal(result, -1.0);
        return;
    }
    // The call takes at most 17 values after the id; further ones are dropped.
    TypedValue values[kExternalArguments];
    for (auto& v : values) {
        TypedValue_Reset(v);
        Builtin_SetReal(v, 0.0);
    }
    const int32_t count = std::min(argc - 1, kExternalArguments);
    for (int32_t k = 0; k < count; ++k) values[k] = args[k + 1];  // lent, not copied
    TypedValue_Release(result);
    TypedValue_Reset(result);
    DLL_Call(id, count, values, result);
}

// ---- registration -----------------------------------------------------------------

// The window, priority, title and clipboard entries of this group and the
// external-library definitions belong to the window and external-library
// layers, which register them with their own groups.
void InitMiscFunctions() {
    static constexpr BuiltinRow kRows[] = {
        ActsOnSelf({"event_inherited", F_event_inherited, 0, 0}),
        ActsOnSelf({"event_perform", F_event_perform, 2, 0}),
        ActsOnSelf({"event_user", F_event_user, 1, 0}),
        ActsOnSelf({"event_perform_object", F_event_perform_object, 3, 0}),
    };
    Function_AddTable(kRows);
    // Withheld when the game or the command line turns external calls off.
    if (!Run_ExternalCallsOff()) {
        static constexpr BuiltinRow kExternalCallRows[] = {
            {"external_call", F_external_call, -1, 1},
        };
        Function_AddTable(kExternalCallRows);
    }
    static constexpr BuiltinRow kDebugAndVariableRows[] = {
        {"show_debug_message", F_show_debug_message, 1, 0},
        {"show_debug_overlay", F_show_debug_overlay, 1, 0},
        {"debug_event", F_debug_event, 1, 0},
        ActsOnSelf({"alarm_set", F_alarm_set, 2, 0}),
        ActsOnSelf({"alarm_get", F_alarm_get, 1, 0, READS_ONLY}),
        {"variable_global_exists", F_variable_global_exists, 1, 0},
        {"variable_global_get", F_variable_global_get, 1, 0},
        {"variable_global_array_get", F_variable_global_array_get, 2, 0},
        {"variable_global_array2_get", F_variable_global_array2_get, 3, 0},
        {"variable_global_set", F_variable_global_set, 2, 0},
        {"variable_global_array_set", F_variable_global_array_set, 3, 0},
        {"variable_global_array2_set", F_variable_global_array2_set, 4, 0},
        {"variable_local_exists", F_variable_local_exists, 1, 0},
        {"variable_local_get", F_variable_local_get, 1, 0},
        {"variable_local_array_get", F_variable_local_array_get, 2, 0},
        {"variable_local_array2_get", F_variable_local_array2_get, 3, 0},
        {"variable_local_set", F_variable_local_set, 2, 0},
        {"variable_local_array_set", F_variable_local_array_set, 3, 0},
        {"variable_local_array2_set", F_variable_local_array2_set, 4, 0},
    };
    Function_AddTable(kDebugAndVariableRows);
    InitDateFunctions();
    static constexpr BuiltinRow kGameSpeedRows[] = {
        {"game_set_speed", F_game_set_speed, 2, 1},
        TakesArguments(1, 2, {"game_get_speed", F_game_get_speed, 2, 1, READS_ONLY}),
    };
    Function_AddTable(kGameSpeedRows);
}
