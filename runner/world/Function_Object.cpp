// The object_* rows of the "Resource.." group: object types' fields, their
// parents and their events, and types added and deleted at run time.
#include "world/Function_Resource.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "world/Event_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"

namespace {

CObjectType* ObjectArg(TypedValue* args) { return Object_Lookup(QBGetInt32(args, 0)); }

// A field of an object type; `missing` for a missing type.
template <typename F>
void ObjectQuery(TypedValue& result, TypedValue* args, double missing, F value) {
    const CObjectType* t = ObjectArg(args);
    Builtin_SetReal(result, t != nullptr ? static_cast<double>(value(*t)) : missing);
}

#define OBJECT_QUERY(builtin, missing, expression) \
    BUILTIN_DEFINITION(builtin) { ObjectQuery(result, args, missing, [](const CObjectType& t) { return expression; }); }

OBJECT_QUERY(object_get_sprite, -1, t.sprite)
OBJECT_QUERY(object_get_depth, -1, t.depth)
OBJECT_QUERY(object_get_mask, -1, t.mask)
OBJECT_QUERY(object_get_parent, -1, t.parentIndex)
OBJECT_QUERY(object_get_solid, 0, (t.flags & OBJECT_FLAG_SOLID) != 0 ? 1 : 0)
OBJECT_QUERY(object_get_visible, 0, (t.flags & OBJECT_FLAG_VISIBLE) != 0 ? 1 : 0)
OBJECT_QUERY(object_get_persistent, 0, (t.flags & OBJECT_FLAG_PERSISTENT) != 0 ? 1 : 0)
OBJECT_QUERY(object_get_physics, 0, t.usesPhysics ? 1 : 0)

BUILTIN_DEFINITION(object_exists) { Builtin_SetReal(result, Object_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0); }

BUILTIN_DEFINITION(object_get_name) {
    TypedValue_Free(result);
    TypedValue_SetString(result, Object_Name(QBGetInt32(args, 0)));
}

BUILTIN_DEFINITION(object_set_sprite) {
    if (CObjectType* t = ObjectArg(args)) t->sprite = QBGetInt32(args, 1);
}
BUILTIN_DEFINITION(object_set_depth) {
    if (CObjectType* t = ObjectArg(args)) t->depth = QBGetInt32(args, 1);
}
BUILTIN_DEFINITION(object_set_mask) {
    if (CObjectType* t = ObjectArg(args)) t->mask = QBGetInt32(args, 1);
}

void SetFlag(TypedValue* args, int32_t bit) {
    CObjectType* t = ObjectArg(args);
    if (t == nullptr) return;
    if (QBGetBool(args, 1)) t->flags |= bit;
    else t->flags &= ~bit;
}

BUILTIN_DEFINITION(object_set_solid) { SetFlag(args, OBJECT_FLAG_SOLID); }
BUILTIN_DEFINITION(object_set_visible) { SetFlag(args, OBJECT_FLAG_VISIBLE); }
BUILTIN_DEFINITION(object_set_persistent) { SetFlag(args, OBJECT_FLAG_PERSISTENT); }
BUILTIN_DEFINITION(object_set_collisions) { SetFlag(args, OBJECT_FLAG_COLLISIONS); }

// Indices are compared before they are looked up, so an ancestor of -1 is
// reached by every existing type. The walk is bounded by the number of types,
// so a parent cycle in the game data cannot hang it.
BUILTIN_DEFINITION(object_is_ancestor) {
    const CObjectType* t = ObjectArg(args);
    const int32_t ancestor = QBGetInt32(args, 1);
    bool found = false;
    for (int32_t steps = 0; t != nullptr && steps <= g_ObjectCount; ++steps) {
        if (t->parentIndex == ancestor) {
            found = true;
            break;
        }
        t = Object_Lookup(t->parentIndex);
    }
    Builtin_SetReal(result, found ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(object_set_parent) {
    const int32_t index = QBGetInt32(args, 0), parentIndex = QBGetInt32(args, 1);
    if (index == parentIndex) return;
    CObjectType* t = Object_Lookup(index);
    if (t == nullptr) return;
    if (parentIndex < 0) {
        t->parentIndex = -1;
        Object_TypesChanged();
        return;
    }
    CObjectType* parent = Object_Lookup(parentIndex);
    if (parent == nullptr) {
        Error_Report("Setting a non-existing parent.", false);
        return;
    }
    if (parent->IsDescendantOf(index)) {
        Error_Report("Creating a cycle in the parent relation.", false);
        return;
    }
    t->parentIndex = parentIndex;
    t->parent = parent;
    Object_TypesChanged();
    ObjectLists_Rebuild();
}

BUILTIN_DEFINITION(object_add) { Builtin_SetReal(result, Object_Add()); }

BUILTIN_DEFINITION(object_delete) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Object_Exists(index)) {
        Error_Report("Trying to delete non-existing object.", false);
        return Builtin_SetReal(result, 0);
    }
    Builtin_SetReal(result, Object_Delete(index) ? 1.0 : 0.0);
}

// A bad event type or number is a fatal report from the event look-up.
BUILTIN_DEFINITION(object_event_clear) {
    CObjectType* t = ObjectArg(args);
    if (t == nullptr) return;
    CEvent* event = t->GetOwnEvent(QBGetInt32(args, 1), QBGetInt32(args, 2));
    if (event == nullptr || event->hasCode == nullptr) return;
    event->Clear();
    Object_TypesChanged();
    ObjectLists_Rebuild();
}

BUILTIN_DEFINITION(object_event_add) { dbg_csol->Output("object_event_add :: deprecated function\n"); }

}  // namespace

void InitObjectFunctions(bool newerLayout) {
    static constexpr BuiltinRow kRows[] = {
        {"object_name", F_object_get_name, 1, 0, READS_ONLY},
        {"object_exists", F_object_exists, 1, 0, READS_ONLY},
        {"object_get_name", F_object_get_name, 1, 0, READS_ONLY},
        {"object_get_sprite", F_object_get_sprite, 1, 0, READS_ONLY},
        {"object_get_solid", F_object_get_solid, 1, 0, READS_ONLY},
        {"object_get_visible", F_object_get_visible, 1, 0, READS_ONLY},
    };
    Function_AddTable(kRows);
    if (!newerLayout) {
        static constexpr BuiltinRow kOlderLayoutRows[] = {
            {"object_get_depth", F_object_get_depth, 1, 0, READS_ONLY},
            {"object_set_depth", F_object_set_depth, 2, 1},
        };
        Function_AddTable(kOlderLayoutRows);
    }
    static constexpr BuiltinRow kLaterRows[] = {
        {"object_get_persistent", F_object_get_persistent, 1, 0, READS_ONLY},
        {"object_get_mask", F_object_get_mask, 1, 0, READS_ONLY},
        {"object_get_parent", F_object_get_parent, 1, 0, READS_ONLY},
        {"object_get_physics", F_object_get_physics, 1, 0, READS_ONLY},
        {"object_is_ancestor", F_object_is_ancestor, 2, 0, READS_ONLY},
        {"object_set_sprite", F_object_set_sprite, 2, 1},
        {"object_set_solid", F_object_set_solid, 2, 1},
        {"object_set_visible", F_object_set_visible, 2, 1},
        {"object_set_persistent", F_object_set_persistent, 2, 1},
        {"object_set_mask", F_object_set_mask, 2, 1},
        {"object_set_parent", F_object_set_parent, 2, 1},
        {"object_set_collisions", F_object_set_collisions, 2, 1},
        {"object_add", F_object_add, 0, 1},
        {"object_delete", F_object_delete, 1, 1},
        {"object_event_clear", F_object_event_clear, 3, 1},
        {"object_event_add", F_object_event_add, 4, 1},
    };
    Function_AddTable(kLaterRows);
}
