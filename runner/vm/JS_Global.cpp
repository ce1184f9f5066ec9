/*
 * Holds the storage of the well-known objects, all null at start, and answers g_pGlobal both as
 * the global object and as the head of the global scope.
 */
#include "vm/JS_Global.h"

#include "world/Instance_Base.h"

QBObjectBase* g_JSObjectPrototype = nullptr;
QBObjectBase* g_JSFunctionPrototype = nullptr;
QBObjectBase* g_JSArrayPrototype = nullptr;
QBObjectBase* g_JSStringPrototype = nullptr;
QBObjectBase* g_JSBooleanPrototype = nullptr;
QBObjectBase* g_JSNumberPrototype = nullptr;
QBObjectBase* g_JSDatePrototype = nullptr;
QBObjectBase* g_JSRegExpPrototype = nullptr;
QBObjectBase* g_JSKsObject = nullptr;

QBObjectBase* JS_GlobalObject() { return g_pGlobal; }
QBObjectBase* JS_GlobalScope() { return g_pGlobal; }
