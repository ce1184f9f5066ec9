// The script object model's well-known objects and its global object. The
// library's set-up steps (script/JS_Library.h) make the objects and store
// them here; the model's core finds them here.
#pragma once

#include <cstdint>

class QBObjectBase;

// The well-known objects (null until their set-up step ran).
extern QBObjectBase* g_JSObjectPrototype;
extern QBObjectBase* g_JSFunctionPrototype;
extern QBObjectBase* g_JSArrayPrototype;
extern QBObjectBase* g_JSStringPrototype;
extern QBObjectBase* g_JSBooleanPrototype;
extern QBObjectBase* g_JSNumberPrototype;
extern QBObjectBase* g_JSDatePrototype;
extern QBObjectBase* g_JSRegExpPrototype;
extern QBObjectBase* g_JSKsObject;
// The global object (the runner's global-variable object) and the head of the global scope.
QBObjectBase* JS_GlobalObject();
QBObjectBase* JS_GlobalScope();

// Slot 0 (the prototype property) of a constructor or function object.
void JS_SetPrototypeSlot(QBObjectBase* function, QBObjectBase* prototype, uint32_t flags);
