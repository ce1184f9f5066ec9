// The instructions that move values between the stack and variables: push
// (constants and variables of every scope), push.l, push.g, push.b, pop,
// dup and popz, and the dedicated handlers the pre-decoding picks for the
// frequent forms.
//
// A variable instruction's operand is a reference word: bits 0-27 the
// variable id, bit 28 (pop) the stored value may not be deleted, bit 29 the
// scope is the instruction's immediate (else an int32 item on the stack),
// bit 30 100000 is added to that scope (an instance id), bit 31 no array
// index (else an int32 item on top).
#include <cstring>

#include "core/Code_Variable.h"
#include "core/Error.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Self_Kind.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_ScriptObject.h"
#include "vm/VM_Stack.h"
#include "world/Variable_Access.h"

namespace vm {

namespace {

constexpr uint32_t REF_NO_DELETE = 1u << 28;
constexpr uint32_t REF_SCOPE_IMMEDIATE = 1u << 29;
constexpr uint32_t REF_INSTANCE_SCOPE = 1u << 30;
constexpr uint32_t REF_NO_INDEX = 1u << 31;

// The array index and scope of a variable instruction; p moves past the items they took.
uint8_t* TakeReference(uint32_t word, uint32_t ref, uint8_t* p, int32_t& scope, int32_t& index) {
    index = ARRAY_INDEX_NO_INDEX;
    if (!(ref & REF_NO_INDEX)) {
        index = LoadI32(p);
        p += 8;
    }
    if (ref & REF_SCOPE_IMMEDIATE) {
        scope = Word_Immediate(word) + ((ref & REF_INSTANCE_SCOPE) ? VARIABLE_ID_FIRST_USER : 0);
    } else {
        scope = LoadI32(p);
        p += 8;
    }
    return p;
}

// A runtime error raised by a routine below the interpreter (during a run
// these only mark the evaluation as failed and return).
bool LowerLayerFailed(VMState& s, const char* what, int32_t id) {
    if (!g_ErrorEvaluationFailed) return false;
    VM_Error(s, "%s of variable %s failed", what, Variable_Name(VM_CodeName(s), TARGET_SELF, id));
    return true;
}

bool ReadLocal(VMState& s, int32_t h, int32_t index, TypedValue& result) {
    if (h < 0 || static_cast<size_t>(h) >= VM_LocalCount(s)) return false;
    return TypedValue_GetIndexed(result, s.locals[static_cast<size_t>(h)], index);
}

bool ReadOn(CInstance* instance, int32_t id, int32_t index, TypedValue& result) {
    if (instance == nullptr) {
        g_VariableMissingTarget = true;
        return false;
    }
    return Variable_GetById(instance, id, index, &result);
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const uint32_t ref = Load32(operand);
    const int32_t id = static_cast<int32_t>(ref & 0x0fffffff);
    const int32_t h = id - VARIABLE_ID_FIRST_USER;
    int32_t scope, index;
    uint8_t* p = TakeReference(word, ref, sp, scope, index);
    TypedValue* object = nullptr;
    TypedValue* key = nullptr;
    if (scope == -9 || scope == -10) {
        if (ref & REF_SCOPE_IMMEDIATE) {
            object = AsValue(p);
            p += 16;
            if (scope == -10) {
                key = AsValue(p);
                p += 16;
            }
        } else {
            VM_Error(s, "Variable scope %d must be written in the instruction", scope);
            return nullptr;
        }
    }
    TypedValue result = UnsetValue();
    g_VariableMissingTarget = false;
    ArrayIndexError.failed = false;
    bool found = false;
    switch (scope) {
        case TARGET_SELF: found = ReadOn(s.self, id, index, result); break;
        case TARGET_OTHER: found = ReadOn(s.other, id, index, result); break;
        case TARGET_NOONE: g_VariableMissingTarget = true; break;
        case TARGET_GLOBAL: found = Variable_GlobalGet(id, index, &result); break;
        case -6:
            found = VariableFlags_Get(id) == 1 ? Variable_GlobalGet(id, index, &result)
                                               : ReadOn(s.self, id, index, result);
            break;
        case TARGET_LOCAL: found = ReadLocal(s, h, index, result); break;
        case -8:
            found = (h >= 0 && static_cast<size_t>(h) < VM_LocalCount(s)) ? ReadLocal(s, h, index, result)
                                                                          : ReadOn(s.self, id, index, result);
            break;
        case -9: case -10: case -11: case -12: case -13: {
            const ScriptScopeAnswer answer = VM_ScriptScopeGet(s, scope, id, index, object, key, result);
            if (answer == ScriptScopeAnswer::Thrown) {
                TypedValue_Release(result);
                return nullptr;
            }
            found = answer == ScriptScopeAnswer::Found;
            break;
        }
        case -14: found = true; break;
        default:  // -3, object indices, instance ids and scopes below -14
            found = GetTargetVariable(scope, id, index, &result);
            if (!found && !ArrayIndexError.failed && g_VariableMissingTarget) {
                TypedValue_Release(result);
                VM_Error(s, "Unable to find any instance for object index '%d' name '%s'", scope, Object_Name(scope));
                return nullptr;
            }
            break;
    }
    if (LowerLayerFailed(s, "Reading", id)) {
        TypedValue_Release(result);
        return nullptr;
    }
    if (found && result.Kind() == VALUE_UNSET && !g_ScriptObjectMode && scope != -14) {
        VM_Error(s, "Variable %s.%s(%d, %d) not set before reading it.", Target_ObjectName(scope),
                 Variable_Name(VM_CodeName(s), scope, id), id, index);
        return nullptr;
    }
    if (!found) {
        TypedValue_Release(result);
        const char* name = Variable_Name(VM_CodeName(s), scope, id);
        if (ArrayIndexError.failed) {
            VM_Error(s, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     ArrayIndexError.row, ArrayIndexError.column, ArrayIndexError.rowCount,
                     ArrayIndexError.rowLength, scope, name, id, index);
        } else if (g_VariableMissingTarget) {
            VM_Error(s, "Unable to find any instance for object index '%d' name '%s'", scope, Object_Name(scope));
        } else {
            const int32_t shown = (scope == TARGET_SELF && Self_IsInstance(s.self)) ? s.self->id : scope;
            VM_Error(s, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, name, id, index);
        }
        return nullptr;
    }
    if (key) VM_ReleaseItem(T_VAR, reinterpret_cast<uint8_t*>(key));
    if (object) VM_ReleaseItem(T_VAR, reinterpret_cast<uint8_t*>(object));
    return PushValue(p, result);
}

// The value a pop stores, read from an item of type u; false for a type
// that cannot be stored. `asInt64` keeps an int64 item as an int64 value.
bool TakeValue(uint32_t u, const uint8_t* item, bool asInt64, TypedValue& value) {
    value.flags = 0;
    switch (u) {
        case T_DOUBLE: case T_INT32: case T_BOOL: case T_STRING: case T_VAR:
            VM_PushAsValue(value, u, item);
            return true;
        case T_INT64: {
            int64_t l;
            std::memcpy(&l, item, 8);
            value = asInt64 ? TypedValue_FromInt64(l) : TypedValue_FromReal(static_cast<double>(l));
            return true;
        }
        default: return false;
    }
}

bool StoreLocal(VMState& s, int32_t h, int32_t index, TypedValue& value) {
    if (h < 0 || static_cast<size_t>(h) >= VM_LocalCount(s)) return false;
    TypedValue_SetIndexed(s.locals[static_cast<size_t>(h)], value, index);
    return true;
}

bool StoreOn(CInstance* instance, int32_t id, int32_t index, TypedValue& value) {
    return instance != nullptr && Variable_SetById(instance, id, index, &value);
}

uint8_t* Shuffle(uint32_t word, uint8_t* sp, VMState& s);

}  // namespace

// ---- push ------------------------------------------------------------------------

uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    switch (Word_Type1(word)) {
        case T_DOUBLE: case T_INT64: sp -= 8; std::memcpy(sp, operand, 8); return sp;
        case T_FLOAT: case T_INT32: case T_BOOL: sp -= 8; std::memcpy(sp, operand, 4); std::memset(sp + 4, 0, 4); return sp;
        case T_STRING: case T_DSTRING: {
            const int32_t index = LoadI32(operand);
            const char* text = Word_Type1(word) == T_STRING ? VM_GameString(index) : VM_DebugString(index);
            RefString* r = nullptr;
            if (text != nullptr) {
                r = new RefString();
                r->Init(text);
            }
            sp -= 8;
            std::memcpy(sp, &r, 8);
            return sp;
        }
        case T_IMMEDIATE: return PushInt32(sp, Word_Immediate(word));
        case T_VAR: return PushVariable(word, sp, operand, s);
        default: return sp;
    }
}

namespace {

// A copy of a slot for push.l and push.g; false when it is unset.
bool CopySlot(const TypedValue& slot, uint8_t*& sp) {
    if (slot.Kind() == VALUE_UNSET) return false;
    TypedValue copy;
    TypedValue_Reset(copy);
    copy.Assign(slot);
    sp = PushValue(sp, copy);
    return true;
}

}  // namespace

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const int32_t id = static_cast<int32_t>(Load32(operand) & 0x0fffffff);
    const int32_t h = id - VARIABLE_ID_FIRST_USER;
    if (h >= 0 && static_cast<size_t>(h) < VM_LocalCount(s) && CopySlot(s.locals[static_cast<size_t>(h)], sp)) return sp;
    VM_Error(s, "local variable %s(%d, %d) not set before reading it.", Variable_Name(VM_CodeName(s), TARGET_LOCAL, id),
             id, ARRAY_INDEX_NO_INDEX);
    return nullptr;
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const int32_t id = static_cast<int32_t>(Load32(operand) & 0x0fffffff);
    if (g_pGlobal != nullptr && CopySlot(*g_pGlobal->GetVariableSlot(id - VARIABLE_ID_FIRST_USER), sp)) return sp;
    VM_Error(s, "global variable %s(%d, %d) not set before reading it.",
             Variable_Name(VM_CodeName(s), TARGET_GLOBAL, id), id, ARRAY_INDEX_NO_INDEX);
    return nullptr;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const int32_t index = static_cast<int32_t>(Load32(operand) & 0x0fffffff);
    if (index >= g_BuiltinVariableCount) {
        VM_Error(s, "DoPushBuiltin :: variable index is out of range %d max is %d", index, g_BuiltinVariableCount);
        return nullptr;
    }
    TypedValue result = TypedValue_FromReal(0.0);
    // Only the built-in variables that need no instance answer sensibly here.
    if (TBuiltinVariableGet getter = g_BuiltinVariables[index].getter) getter(nullptr, ARRAY_INDEX_NO_INDEX, &result);
    if (g_ErrorEvaluationFailed) {
        TypedValue_Release(result);
        VM_Error(s, "Reading built-in variable %s failed", BuiltinVariable_Name(index));
        return nullptr;
    }
    return PushValue(sp, result);
}

// ---- pop -------------------------------------------------------------------------

uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const uint32_t t = Word_Type1(word), u = Word_Type2(word);
    if (t == T_IMMEDIATE) return Shuffle(word, sp, s);
    if (t != T_INT32 && t != T_VAR) {
        VM_Error(s, "Pop :: Execution Error - Instruction malformed");
        return nullptr;
    }
    const uint32_t ref = Load32(operand);
    const int32_t id = static_cast<int32_t>(ref & 0x0fffffff);
    const int32_t h = id - VARIABLE_ID_FIRST_USER;
    TypedValue value = UnsetValue();
    int32_t scope, index;
    uint8_t* p = sp;
    bool deleteForm = false, declareForm = false;
    TypedValue* object = nullptr;
    TypedValue* key = nullptr;
    // Object and key values follow the array index and scope (scopes -9 and
    // -10 written in the instruction).
    auto takeObjects = [&](uint8_t*& at) {
        if ((scope != -9 && scope != -10) || !(ref & REF_SCOPE_IMMEDIATE)) return;
        object = AsValue(at);
        at += 16;
        if (scope == -10) {
            key = AsValue(at);
            at += 16;
        }
    };
    if (t == T_INT32) {
        if (!TakeValue(u, p, false, value)) {
            VM_Error(s, "Pop :: Execution Engine");
            return nullptr;
        }
        if (ref & REF_NO_DELETE) value.flags &= ~2u;
        p += VM_ItemSize(u);
        p = TakeReference(word, ref, p, scope, index);
        takeObjects(p);
    } else {
        p = TakeReference(word, ref, p, scope, index);
        takeObjects(p);
        if (u == 8) {
            deleteForm = true;
        } else if (u == 9) {
            declareForm = true;
        } else if (!TakeValue(u, p, true, value)) {
            VM_Error(s, "Pop :: Execution Engine");
            return nullptr;
        } else {
            p += VM_ItemSize(u);
        }
    }
    if ((scope == -9 || scope == -10) && object == nullptr) {
        VM_Error(s, "Variable scope %d must be written in the instruction", scope);
        return nullptr;
    }
    // The variable's name is looked up for an error's text only.
    auto name = [&] { return Variable_Name(VM_CodeName(s), scope, id); };
    if (g_ScriptObjectMode && value.Kind() == VALUE_UNSET && !deleteForm && !declareForm) {
        char text[300];
        snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", name());
        VM_ThrowReferenceError(s, text);
        return nullptr;
    }
    ArrayIndexError.failed = false;
    bool stored = false;
    bool invalidTarget = false;
    TypedValue deleted = TypedValue_FromBool(false);
    if (declareForm && scope == -12) {
        if (id != VARIABLE_ID_FIRST_USER && h >= 0 && static_cast<size_t>(h) < VM_LocalCount(s)) {
            TypedValue_Release(s.locals[static_cast<size_t>(h)]);
            TypedValue_Reset(s.locals[static_cast<size_t>(h)]);
        }
        return p;
    }
    if (deleteForm) {
        // Deleting is defined for the local and script-object scopes only.
        if (scope == TARGET_LOCAL) {
            deleted = TypedValue_FromBool(h >= 0 && static_cast<size_t>(h) < VM_LocalCount(s) &&
                                          s.locals[static_cast<size_t>(h)].Kind() == VALUE_UNDEFINED);
        } else if (scope <= -9 && scope >= -13) {
            const ScriptScopeAnswer answer = VM_ScriptScopeDelete(s, scope, id, object, key, deleted);
            if (answer == ScriptScopeAnswer::Thrown) return nullptr;
        }
        if (object) VM_ReleaseItem(T_VAR, reinterpret_cast<uint8_t*>(object));
        if (key) VM_ReleaseItem(T_VAR, reinterpret_cast<uint8_t*>(key));
        return PushValue(p, deleted);
    }
    switch (scope) {
        case TARGET_SELF: stored = StoreOn(s.self, id, index, value); invalidTarget = s.self == nullptr; break;
        case TARGET_OTHER: stored = StoreOn(s.other, id, index, value); invalidTarget = s.other == nullptr; break;
        case TARGET_GLOBAL: stored = Variable_GlobalSet(id, index, &value); break;
        case -6: case -8:
            if (VariableFlags_Get(id) == 1) {
                stored = Variable_GlobalSet(id, index, &value);
            } else {
                stored = StoreOn(s.self, id, index, value);
                invalidTarget = s.self == nullptr;
            }
            break;
        case TARGET_LOCAL: stored = StoreLocal(s, h, index, value); break;
        case -9: case -10: case -11: case -12: case -13: {
            // A throw or an error leaves the popped items where they lie (the
            // value still holds the item's reference): whoever unwinds the
            // stack releases them, once.
            const ScriptScopeAnswer answer = VM_ScriptScopeSet(s, scope, id, index, object, key, value);
            if (answer == ScriptScopeAnswer::Thrown) return nullptr;
            stored = answer == ScriptScopeAnswer::Found;
            break;
        }
        default:
            if (scope >= 0) stored = SetTargetVariableById(scope, id, index, &value);
            else invalidTarget = true;  // -3, -4, -14 and scopes below -14
            break;
    }
    if (invalidTarget) {
        VM_Error(s, "Pop :: Execution Error - Variable references invalid object (%d).%s", scope, name());
        return nullptr;
    }
    if (LowerLayerFailed(s, "Setting", id)) return nullptr;
    if (scope != -10 && ArrayIndexError.failed) {
        VM_Error(s, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                 ArrayIndexError.row, ArrayIndexError.column, ArrayIndexError.rowCount, ArrayIndexError.rowLength,
                 scope, name(), id, index);
        return nullptr;
    }
    if (!stored && scope != -10) {
        VM_Error(s, "Pop :: Execution Error - Variable set failed %s - read only variable?", name());
        return nullptr;
    }
    // The stored value took copies of its own; the popped items are released.
    TypedValue_Release(value);
    if (object) VM_ReleaseItem(T_VAR, reinterpret_cast<uint8_t*>(object));
    if (key) VM_ReleaseItem(T_VAR, reinterpret_cast<uint8_t*>(key));
    return p;
}

namespace {

// The stack shuffle (pop with first type 15): the top item of the second
// type moves below the d bytes under it, then the stack drops e bytes. The
// distances count bytes as the instruction set sizes its items; here they
// are walked item by item, so a distance that splits an item is refused by
// the check before the unit runs. Dropped items are released.
uint8_t* Shuffle(uint32_t word, uint8_t* sp, VMState& s) {
    const uint32_t u = Word_Type2(word);
    const int32_t d = 4 * static_cast<int8_t>(word & 0xff);
    const int32_t e = 4 * static_cast<int8_t>((word >> 8) & 0xff);
    const std::vector<uint8_t>& types = s.buffer->entryTypes[static_cast<size_t>(s.buffer->number[s.currentPosition / 4])];
    const size_t top = types.size() - 1;
    // Items under the top one that the d bytes cover.
    size_t under = 0, bytes = 0;
    int32_t counted = 0;
    while (counted < d) {
        const uint32_t t = types[top - 1 - under];
        counted += static_cast<int32_t>(VM_WrittenItemSize(t));
        bytes += VM_ItemSize(t);
        ++under;
    }
    const uint32_t size = VM_ItemSize(u);
    uint8_t moved[32];
    std::memcpy(moved, sp, size);
    std::memmove(sp, sp + size, bytes);
    std::memcpy(sp + bytes, moved, size);
    // The new order, top last, to walk the dropped items.
    std::vector<uint8_t> order(types.begin(), types.end() - 1 - static_cast<std::ptrdiff_t>(under));
    order.push_back(static_cast<uint8_t>(u));
    order.insert(order.end(), types.end() - 1 - static_cast<std::ptrdiff_t>(under), types.end() - 1);
    counted = 0;
    for (size_t i = order.size(); counted < e && i-- > 0;) {
        counted += static_cast<int32_t>(VM_WrittenItemSize(order[i]));
        VM_ReleaseItem(order[i], sp);
        sp += VM_ItemSize(order[i]);
    }
    return sp;
}

}  // namespace

// ---- dup and popz ----------------------------------------------------------------

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    const uint32_t typeByte = (word >> 16) & 0xff;
    if (typeByte > T_STRING) return sp;
    const uint32_t size = VM_ItemSize(typeByte);
    if (word & 0x7f00) {  // bit 15 marks the copy of one item
        // Swap form: the top m items and the n items below them change places.
        if (typeByte != T_VAR) {
            VM_Error(s, "Argument type %u currently unhandled by DoDup swap mode", typeByte);
            return nullptr;
        }
        const uint32_t n = word & 0xf, m = (word >> 4) & 0xf;
        uint8_t saved[16 * 15];
        std::memcpy(saved, sp, 16 * m);
        std::memmove(sp, sp + 16 * m, 16 * n);
        std::memcpy(sp + 16 * n, saved, 16 * m);
        return sp;
    }
    uint32_t count = (word & 0xffff) + 1;
    const uint8_t* from = sp;
    if (word & 0x8000) {
        count = 1;
        from = sp + size * (word & 0x7fff);
    }
    uint8_t* to = sp - size * count;
    std::memmove(to, from, size * count);
    // The copies hold references of their own.
    for (uint8_t* p = to; p < to + size * count; p += size) {
        if (typeByte == T_VAR) {
            TypedValue copy;
            TypedValue_Reset(copy);
            copy.Assign(*AsValue(p));
            std::memcpy(p, &copy, 16);
        } else if (typeByte == T_STRING) {
            RefString* r;
            std::memcpy(&r, p, 8);
            if (r) ++r->refCount;
        }
    }
    return to;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    const uint32_t t = Word_Type1(word);
    if (t == T_VAR && AsValue(sp)->Kind() == VALUE_UNSET && g_ScriptObjectMode) {
        VM_ThrowReferenceError(s, "DoPopNull : Could not find variable");
        return nullptr;
    }
    VM_ReleaseItem(t, sp);
    return sp + VM_ItemSize(t);
}

// ---- dedicated handlers of frequent forms ----------------------------------------

TypedValue* VM_FindVariableCell(QBObjectBase& object, VMDecoded& entry) {
    const int32_t slot = entry.arg;
    if (slot < 0 || (object.slotCount == 0 && object.properties != nullptr)) return nullptr;
    if (object.slots != nullptr) return &object.slots[slot];  // dense: found without a lookup
    TypedValue* cell = object.FindOrAllocSlot(slot);
    entry.ka.i64 = static_cast<int64_t>(object.slotMap->serial);
    entry.kb.ptr = cell;
    return cell;
}

TypedValue* VM_KeptVariableCell(QBObjectBase* object, VMDecoded& entry) {
    if (object == nullptr || entry.arg >= object->slotCount) return nullptr;
    const CSlotMap* const map = object->slotMap;
    if (map != nullptr && map->serial == static_cast<uint64_t>(entry.ka.i64)) return static_cast<TypedValue*>(entry.kb.ptr);
    // Found, never made: a variable is made when the code itself first reads or writes it.
    if (entry.arg < 0 || (object->slotCount == 0 && object->properties != nullptr)) return nullptr;
    if (object->slots != nullptr) return &object->slots[entry.arg];
    TypedValue* const cell = map != nullptr ? map->Find(entry.arg) : nullptr;
    if (cell != nullptr) {
        entry.ka.i64 = static_cast<int64_t>(map->serial);
        entry.kb.ptr = cell;
    }
    return cell;
}

// pop.v.v into a local named in the instruction, without an index.
uint8_t* VM_PopToLocalFast(uint32_t, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const int32_t h = static_cast<int32_t>(Load32(operand) & 0x0fffffff) - VARIABLE_ID_FIRST_USER;
    TypedValue* value = AsValue(sp);
    TypedValue& local = s.locals[static_cast<size_t>(h)];
    if (value->Kind() == VALUE_ARRAY) {
        TypedValue_SetIndexed(local, *value, ARRAY_INDEX_NO_INDEX);
        TypedValue_Release(*value);
    } else {
        // The item's reference moves into the local.
        if (TypedValue_IsOwningKind(local)) TypedValue_Release(local);
        std::memcpy(&local, value, 16);
    }
    return sp + 16;
}

// push.v of a local named in the instruction, without an index.
uint8_t* VM_PushLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const int32_t h = static_cast<int32_t>(Load32(operand) & 0x0fffffff) - VARIABLE_ID_FIRST_USER;
    const TypedValue& local = s.locals[static_cast<size_t>(h)];
    const uint32_t kind = local.Kind();
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        sp -= 16;
        std::memcpy(sp, &local, 16);
        return sp;
    }
    return DoPush(word, sp, operand, s);
}

uint8_t* VM_ConvIntToVarFast(uint32_t, uint8_t* sp, const uint8_t*, VMState&) {
    const TypedValue v = TypedValue_FromReal(static_cast<double>(LoadI32(sp)));
    return PushValue(sp + 8, v);
}

uint8_t* VM_ConvDoubleToVarFast(uint32_t, uint8_t* sp, const uint8_t*, VMState&) {
    double d;
    std::memcpy(&d, sp, 8);
    return PushValue(sp + 8, TypedValue_FromReal(d));
}

}  // namespace vm
