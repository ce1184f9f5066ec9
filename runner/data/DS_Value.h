// What every data-structure container shares about the values in its slots:
// storing and releasing, the nested-structure marks, the one comparison used
// by every search, sort and key lookup, the hash of a map key, and the hook
// through which the script-object collector sees stored values.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"
#include "core/ValueCompare.h"  // CompareValues

// Marks on a real stored in a list or map: the list or map owns the nested
// structure whose index the real holds. Only the top byte carries marks; the
// kind is always the low 24 bits.
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_BITS = 0xff000000u;

// The most cells a container may be given from outside (a text encoding, a
// grid's sides): 16,777,216 values, 256 MiB of slots. Beyond it a count cannot
// be honest, and a read or resize that asks for more is refused.
constexpr int64_t DS_MAX_CELLS = int64_t{1} << 24;

// The process-wide comparison epsilon of every container (1e-08 at start).
extern double g_DSEpsilon;
// Sets it to the precision's size; a precision that is no number sets 0.
void DS_SetPrecision(double precision);

// The hash of a map key; numbers hash through their double.
uint32_t ValueHash(const TypedValue& key);

// Copies a value into a slot that holds nothing (kind, flags and marks whole;
// strings and arrays gain a reference). A container copy never owns a pointed
// object: the ownership flag is not carried over.
void DS_CopyValue(TypedValue& slot, const TypedValue& source);
// Releases a slot's value and leaves it undefined.
void DS_ReleaseValue(TypedValue& slot);
// The storing rule: release the slot, then copy the value in.
void DS_AssignValue(TypedValue& slot, const TypedValue& source);
// Clearing a list or map element: destroys the list or map its mark names,
// removes the marks, then releases the value.
void DS_DestroyMarkedValue(TypedValue& slot);

// Whether a kind word carries a mark by the clearing rule.
inline bool DS_IsMarked(uint32_t kindWord) {
    return (kindWord & 0xffffu) == 0 && (kindWord & (DS_MARK_LIST | DS_MARK_MAP)) != 0;
}

// Hands a stored value to the collector's marking (g_DataSeam's).
void DS_MarkValue(const TypedValue& value, uint8_t* markBuffer, int32_t length);
