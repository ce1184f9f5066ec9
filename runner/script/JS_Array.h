// The Array constructor and Array.prototype of the script library. Array
// objects themselves, their element stores and "length", are the object
// model's (vm/JS_ArrayObject.h).
#pragma once

#include "vm/JS_ArrayObject.h"

// The text ToString makes of an object when making it calls no function (an
// Array whose toString and join are the library's, holding numbers, texts,
// truth values and such arrays; its getters only the "length" every Array
// shares): true with the text, which no game code can have changed while it
// was made. False, having called nothing (nothing made), when making it would
// call a function; false also when it failed (past the bound of a text, with
// its runtime error).
bool JS_Array_TextWithoutCalls(QBObjectBase* object, TypedValue& text);

// Array(...) and new Array(...).
void JS_Array_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

// The store methods of Array.prototype (sort and the callback methods).
void JS_Array_unshift(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_indexOf(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_lastIndexOf(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_sort(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_every(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_some(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_forEach(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_map(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_filter(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_reduce(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Array_reduceRight(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
