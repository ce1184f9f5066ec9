// The iterators of for-in loops. A loop's iterator value (kind 14) does not
// hold the iterator: it names a place in this table and the serial the place
// had when the iterator was made there. Bytecode copies such a value as it
// copies a number and may store it anywhere, so a value can outlive its
// iterator or name one another copy has freed; the table then finds nothing
// for it, and the caller refuses it, instead of following a pointer to memory
// that is gone or has been given to something else.
//
// A loop's iterator lives on the stack of the run that made it, so none is
// needed once the outermost run of the interpreter ends: every iterator still
// in the table then (left by a throw out of its loop, or kept by a damaged
// game file) is freed. So no iterator outlives the run that made it, and none
// ever meets a collection, a removal of instances or the end of a room, which
// all happen between runs: the objects an iterator walks stay where it found
// them for as long as it lives.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class QBObjectBase;

// A new iterator over the object's enumerable properties, its prototypes'
// included; answers the value naming it.
TypedValue JS_ForIn_Make(QBObjectBase* object);

// The next name of the iterator the value names (a new string value in
// `name`), or the end of its walk. Refused when the value names no iterator
// now (freed, or never made), and while that iterator is already looking for
// its next name (a getter it runs may reach a copy of its value): an iterator
// is neither advanced nor freed under itself.
enum class ForInStep { Name, End, Refused };
ForInStep JS_ForIn_Next(const TypedValue& value, TypedValue& name);

// Frees the iterator the value names; false (nothing freed) when it names
// none now or that iterator is looking for its next name.
bool JS_ForIn_Free(const TypedValue& value);

// Frees every iterator but those looking for their next name (none, where it
// is called: as the outermost run of the interpreter ends).
void JS_ForIn_FreeAll();

// Iterators in the table now.
int32_t JS_ForIn_LiveCount();
