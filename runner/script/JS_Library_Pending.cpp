// Stand-ins for the library files that are not in this tree yet: each set-up
// step below does nothing, and the two Array operations make and write a
// bare Array. Each library file that defines one of these removes it here.
#include "script/JS_Library.h"

#include "script/JS_Convert.h"

void JS_SetupArray(QBObjectBase*) {}
void JS_SetupString(QBObjectBase*) {}
void JS_SetupMath(QBObjectBase*) {}
void JS_SetupBoolean(QBObjectBase*) {}
void JS_SetupErrors(QBObjectBase*) {}
void JS_SetupNumber(QBObjectBase*) {}
void JS_SetupDate(QBObjectBase*) {}
void JS_SetupRegExp(QBObjectBase*) {}
void JS_SetupJSON(QBObjectBase*) {}

QBObjectBase* JS_ArrayCreate(int32_t count) {
    QBObjectBase* array = JS_NewObject();
    if (g_JSArrayPrototype != nullptr) array->AddObject("[[Prototype]]", g_JSArrayPrototype, JS_ATTR_FIXED);
    array->AddString("[[Class]]", "Array", JS_ATTR_FIXED);
    array->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Array_GetOwnProperty), JS_ATTR_FIXED);
    *array->FindOrAllocSlot(1) = JS_ObjectValue(JS_NewElementStore(count < 0 ? 0 : count, true));
    return array;
}

void JS_Array_Put(QBObjectBase* array, const TypedValue& value, const char* name) {
    int64_t index = 0;
    QBObjectBase* store = JS_ElementStore(array);
    if (store != nullptr && JS_IsIndexName(name, &index) && index < store->slotCount) {
        TypedValue* element = store->FindOrAllocSlot(static_cast<int32_t>(index));
        const uint32_t flags = element->Kind() == VALUE_UNSET ? JS_ATTR_SCRIPT : element->flags;
        element->Assign(value);
        element->flags = flags;
        return;
    }
    JS_DefineOwnProperty(array, name, value, false);
}
