// The interpreter's loop, its stack, calls and returns, and branches.
//
// The stack grows toward lower addresses inside one block. A call leaves its
// arguments (16-byte values, the first on top) where the caller pushed them;
// the callee's items go below them. Positions kept across calls are
// distances from the block's end, so growing the block (a new, larger block
// with the old contents copied to its upper end) leaves them valid.
#include "vm/VM_Exec.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Core_Settings.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MathEpsilon.h"
#include "core/Timing.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Format.h"
#include "vm/VM_Stack.h"
#include "vm/VM_Throw.h"

Hook<void(int32_t, int32_t, TypedValue*, TypedValue*)> g_HookExtension_CallFunction("Extension_CallFunction");

namespace vm {

// Handlers of the other modules of the interpreter.
uint8_t* DoPush(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPop(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoDup(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoConv(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoArith(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoUnary(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* DoSet(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_PopToLocalFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_PushLocalFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_ConvIntToVarFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
uint8_t* VM_ConvDoubleToVarFast(uint32_t, uint8_t*, const uint8_t*, VMState&);
void VM_ReleaseEnvFrame(uint8_t* item);
uint8_t* VM_CallValue(uint32_t, uint8_t*, VMState&);

namespace {

VMState* g_Current = nullptr;
std::string g_LastError;
uint32_t g_BranchCounter = 0;

// Releases the items of the listed types lying from `sp` upward (top last in the list).
void ReleaseItems(const std::vector<uint8_t>& types, size_t count, uint8_t* sp) {
    for (size_t i = count; i-- > 0;) {
        VM_ReleaseItem(types[i], sp);
        sp += VM_ItemSize(types[i]);
    }
}

void ReleaseLocals(std::vector<TypedValue>& locals) {
    for (TypedValue& v : locals) TypedValue_Release(v);
    locals.clear();
}

// Locals vectors of returned calls, kept for the next calls.
std::vector<std::vector<TypedValue>> g_SpareLocals;

std::vector<TypedValue> NewLocals(int32_t count) {
    std::vector<TypedValue> locals;
    if (!g_SpareLocals.empty()) {
        locals = std::move(g_SpareLocals.back());
        g_SpareLocals.pop_back();
    }
    locals.assign(static_cast<size_t>(count), UnsetValue());
    return locals;
}

void RetireLocals(std::vector<TypedValue>& locals) {
    ReleaseLocals(locals);
    if (g_SpareLocals.size() < 256) g_SpareLocals.push_back(std::move(locals));
    locals = {};
}

// Makes room for `needed` more bytes below sp; false when the stack may not grow further.
bool EnsureRoom(VMState& s, uint8_t*& sp, size_t needed) {
    if (static_cast<size_t>(sp - s.block) >= needed + 1024) return true;
    size_t grow = STACK_STEP;
    while (static_cast<size_t>(sp - s.block) + grow < needed + 1024) grow += STACK_STEP;
    if (s.blockSize + grow > MAX_STACK_BYTES) return false;
    const size_t newSize = s.blockSize + grow;
    uint8_t* block = static_cast<uint8_t*>(std::aligned_alloc(16, newSize));
    if (block == nullptr) return false;
    std::memset(block, 0, grow);
    std::memcpy(block + grow, s.block, s.blockSize);
    sp = block + grow + (sp - s.block);
    std::free(s.block);
    s.block = block;
    s.blockSize = newSize;
    return true;
}

uint8_t* BlockEnd(VMState& s) { return s.block + s.blockSize; }

void Enter(VMState& s, VMBuffer* buffer, const CCode* unit) {
    s.buffer = buffer;
    s.code = buffer->code.data();
    s.decoded = buffer->decoded.data();
    s.end = buffer->Size();
    s.unit = unit;
}

// Enters a bytecode script: its arguments are the top `n` values at sp.
uint8_t* EnterScript(VMState& s, CCode* unit, int32_t n, uint8_t* sp, uint32_t callPosition) {
    VMBuffer* callee = unit->bytecode;
    if (!callee->Prepare()) {
        VM_Error(s, "%s", callee->error.c_str());
        return nullptr;
    }
    if (!EnsureRoom(s, sp, callee->maxDepth + 16)) {
        VM_Error(s, "stack overflow: calls nested too deeply");
        return nullptr;
    }
    if (g_Trace) dbg_csol->Output("script call = %s\n", unit->name != nullptr ? unit->name : "");
    s.frames.push_back(VMFrame{s.buffer, s.unit, s.position, callPosition, s.argumentsFromEnd, s.argumentCount, s.self,
                               s.other, std::move(s.locals)});
    s.frames.back().tryHead = s.tryHead;
    s.tryHead = nullptr;
    s.locals = NewLocals(callee->localCount);
    Enter(s, callee, unit);
    s.position = 0;
    s.argumentsFromEnd = static_cast<size_t>(BlockEnd(s) - sp);
    s.argumentCount = n;
    ++s.callDepth;
    VM_PublishArguments(s);
    return sp;
}

// Leaves the running script: releases what it holds, and answers the
// address where the caller's result item goes (16 bytes below the caller's
// position before it pushed the arguments).
uint8_t* LeaveScript(VMState& s) {
    RetireLocals(s.locals);
    uint8_t* args = BlockEnd(s) - s.argumentsFromEnd;
    for (int32_t i = 0; i < s.argumentCount; ++i) TypedValue_Release(*AsValue(args + 16 * i));
    uint8_t* top = args + 16 * s.argumentCount;
    VMFrame& frame = s.frames.back();
    Enter(s, frame.buffer, frame.unit);
    s.position = frame.returnPosition;
    s.argumentsFromEnd = frame.argumentsFromEnd;
    s.argumentCount = frame.argumentCount;
    s.self = frame.self;
    s.other = frame.other;
    s.locals = std::move(frame.locals);
    VM_FreeTryChain(s.tryHead);
    s.tryHead = frame.tryHead;
    s.frames.pop_back();
    --s.callDepth;
    VM_PublishArguments(s);
    return top - 16;
}

// Releases every item and frame of a state that stopped (an error), the
// items being those on entry to the instruction at `position` in the running
// buffer, then those of each caller under the arguments of its call.
void Unwind(VMState& s, uint8_t* sp, uint32_t position) {
    size_t skip = 0;
    for (;;) {
        const std::vector<uint8_t>& types = s.buffer->entryTypes[static_cast<size_t>(s.buffer->number[position / 4])];
        ReleaseItems(types, types.size() - skip, sp);
        if (s.callDepth == 0) return;
        position = s.frames.back().callPosition;
        skip = Load32(s.frames.back().buffer->code.data() + position) & 0xffff;
        sp = LeaveScript(s) + 16;
    }
}

}  // namespace

void VM_Error(VMState& s, const char* format, ...) {
    char text[1024];
    va_list list;
    va_start(list, format);
    vsnprintf(text, sizeof text, format, list);
    va_end(list);
    if (s.failed) return;
    s.failed = true;
    s.error = text;
    Error_RuntimeError("%s", text);
}

const std::string& VM_LastError() { return g_LastError; }
VMState* VM_CurrentState() { return g_Current; }
int32_t VM_ArgumentCount() { return g_Current ? g_Current->argumentCount : 0; }
TypedValue* VM_Arguments() {
    return g_Current ? AsValue(g_Current->block + g_Current->blockSize - g_Current->argumentsFromEnd) : nullptr;
}
const char* VM_CodeName(const VMState& s) { return s.unit != nullptr && s.unit->name != nullptr ? s.unit->name : ""; }

int32_t VM_UserVariableLimit() {
    int32_t limit = g_GlobalVariableCount > g_InstanceVariableCount ? g_GlobalVariableCount : g_InstanceVariableCount;
    const int32_t named = Variable_UserNameCount();
    return named > limit ? named : limit;
}

const uint8_t* VM_PushAsValue(TypedValue& result, uint32_t type, const uint8_t* item) {
    switch (type) {
        case T_DOUBLE: { double d; std::memcpy(&d, item, 8); result.real = d; result.kind = VALUE_REAL; break; }
        case T_FLOAT: { float f; std::memcpy(&f, item, 4); result.real = f; result.kind = VALUE_REAL; break; }
        case T_INT32: { int32_t i; std::memcpy(&i, item, 4); result.real = i; result.kind = VALUE_REAL; break; }
        case T_INT64: { int64_t i; std::memcpy(&i, item, 8); result.real = static_cast<double>(i); result.kind = VALUE_REAL; break; }
        case T_BOOL: { int32_t i; std::memcpy(&i, item, 4); result.real = i; result.kind = VALUE_BOOL; break; }
        case T_VAR: std::memcpy(&result, item, 16); break;
        case T_STRING: { RefString* r; std::memcpy(&r, item, 8); result.str = r; result.kind = VALUE_STRING; break; }
        case 9: result.kind = VALUE_UNDEFINED; break;
        default: return item;
    }
    return item + VM_ItemSize(type);
}

void VM_ReleaseItem(uint32_t type, uint8_t* item) {
    if (type == T_VAR) {
        TypedValue_Release(*AsValue(item));
        TypedValue_Reset(*AsValue(item));
    } else if (type == T_STRING) {
        RefString* r;
        std::memcpy(&r, item, 8);
        RefString_Release(r);
        std::memset(item, 0, 8);
    } else if (type == T_ENV) {
        VM_ReleaseEnvFrame(item);
    }
}

// ---- Handlers of this module ---------------------------------------------------

namespace {

uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMState&) { return PushInt32(sp, Word_Immediate(word)); }

uint8_t* Jump(uint32_t word, uint8_t* sp, VMState& s) {
    s.position = s.currentPosition + 4 * static_cast<uint32_t>(Word_BranchOffset(word));
    return sp;
}

uint8_t* DoB(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    if ((++g_BranchCounter & 4095) == 0) PumpMessages();
    return Jump(word, sp, s);
}

uint8_t* DoBt(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    if ((++g_BranchCounter & 4095) == 0) PumpMessages();
    return LoadI32(sp) != 0 ? Jump(word, sp + 8, s) : sp + 8;
}

uint8_t* DoBf(uint32_t word, uint8_t* sp, const uint8_t*, VMState& s) {
    if ((++g_BranchCounter & 4095) == 0) PumpMessages();
    return LoadI32(sp) == 0 ? Jump(word, sp + 8, s) : sp + 8;
}

uint8_t* CallBuiltin(int32_t id, int32_t n, uint8_t* sp, VMState& s) {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
    uint8_t flag;
    Function_GetInfo(id, &name, &function, &argumentCount, &flag);
    if (argumentCount >= 0 && argumentCount != n) {
        VM_Error(s, "%s: wrong number of arguments (%d given, %d expected)", name, n, argumentCount);
        return nullptr;
    }
    TypedValue result = TypedValue_FromReal(0.0);
    const char* savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = name;
    {
        StackTraceScope trace(name, -1);
        function(result, s.self, s.other, n, AsValue(sp));
    }
    g_CurrentBuiltinName = savedName;
    g_Current = &s;
    if (VM_ThrowPending()) {  // the arguments stay: the loop takes the throw up
        TypedValue_Release(result);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) TypedValue_Release(*AsValue(sp + 16 * i));
    sp += 16 * n - 16;
    std::memcpy(sp, &result, 16);
    if (g_ErrorEvaluationFailed && !s.failed) {
        s.failed = true;
        s.error = "error in built-in " + std::string(name);
    }
    return sp;
}

uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    return CallBuiltin(LoadI32(operand), static_cast<int32_t>(word & 0xffff), sp, s);
}

uint8_t* CallScript(int32_t id, int32_t n, uint8_t* args, VMState& s) {
    CCode* unit = VM_FindScript(id - FUNCTION_ID_SCRIPT_BASE);
    if (unit == nullptr) {
        VM_Error(s, "call to non-existent script\n");
        return nullptr;
    }
    if (unit->bytecode == nullptr || unit->bytecode->Size() == 0) {
        // Compiled scripts do not run from bytecode: the call answers a real 0.
        for (int32_t i = 0; i < n; ++i) TypedValue_Release(*AsValue(args + 16 * i));
        return PushValue(args + 16 * n, TypedValue_FromReal(0.0));
    }
    return EnterScript(s, unit, n, args, s.currentPosition);
}

uint8_t* VM_CallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    return CallScript(LoadI32(operand), static_cast<int32_t>(word & 0xffff), sp, s);
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    if (Word_Type1(word) == T_VAR) return VM_CallValue(word, sp, s);
    if (Word_Type1(word) != T_INT32) {
        VM_Error(s, "DoCall :: Execution Engine type error");
        return nullptr;
    }
    int32_t id = LoadI32(operand);
    int32_t n = word & 0xffff;
    if (id < FUNCTION_ID_SCRIPT_BASE) return CallBuiltin(id, n, sp, s);
    if (id > FUNCTION_ID_EXTENSION_BASE) {
        TypedValue result = TypedValue_FromReal(0.0);
        g_HookExtension_CallFunction(id - FUNCTION_ID_EXTENSION_BASE, n, AsValue(sp), &result);
        g_Current = &s;
        for (int32_t i = 0; i < n; ++i) TypedValue_Release(*AsValue(sp + 16 * i));
        return PushValue(sp + 16 * n, result);
    }
    uint8_t* args = sp;
    if (id == FUNCTION_ID_SCRIPT_EXECUTE) {
        id = QBGetInt32(AsValue(sp), 0) + FUNCTION_ID_SCRIPT_BASE;
        if (id < FUNCTION_ID_SCRIPT_BASE || id >= FUNCTION_ID_SCRIPT_EXECUTE) {
            VM_Error(s, "call to non-existent script\n");
            return nullptr;
        }
        // The script index goes; the other arguments start at the second item.
        TypedValue_Release(*AsValue(sp));
        TypedValue_Reset(*AsValue(sp));
        args = sp + 16;
        --n;
    }
    return CallScript(id, n, args, s);
}

uint8_t* DoRet(uint32_t, uint8_t* sp, const uint8_t*, VMState& s) {
    if (s.callDepth == 0) {
        s.position = s.end;
        return sp;
    }
    TypedValue result;
    std::memcpy(&result, sp, 16);
    // Items the callee left beneath its result.
    const std::vector<uint8_t>& types = s.buffer->entryTypes[s.buffer->number[s.currentPosition / 4]];
    ReleaseItems(types, types.size() - 1, sp + 16);
    uint8_t* to = LeaveScript(s);
    std::memcpy(to, &result, 16);
    return to;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMState& s) {
    if (s.callDepth == 0) {
        s.position = s.end;
        return sp;
    }
    const std::vector<uint8_t>& types = s.buffer->entryTypes[s.buffer->number[s.currentPosition / 4]];
    ReleaseItems(types, types.size(), sp);
    uint8_t* to = LeaveScript(s);
    TypedValue zero = TypedValue_FromReal(0.0);
    std::memcpy(to, &zero, 16);
    return to;
}

// Break words: the array index check, and the debugger's break over a breakpoint.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMState& s) {
    const uint32_t immediate = word & 0xffff;
    if (immediate == 0) return VM_DebugBreak(sp, s);
    if (immediate != 0xffff) return sp;
    (void)operand;
    const int32_t index = LoadI32(sp);
    if (index < 0) {
        VM_Error(s, "Array index must be +'ve");
        return nullptr;
    }
    if (index >= ARRAY_ROW_LENGTH) {
        VM_Error(s, "Array index must be < %d", ARRAY_ROW_LENGTH);
        return nullptr;
    }
    return sp;
}

}  // namespace

const THandler g_Handlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop, DoDup, DoConv,
    DoArith, DoArith, DoArith, DoArith, DoArith, DoArith, DoArith, DoArith,
    DoArith, DoUnary, DoUnary, DoArith, DoArith, DoSet, DoB, DoBt,
    DoBf, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoBreak,
};

namespace {

// Forms the loop runs inline (VMDecoded::inlineForm).
enum InlineForm : uint8_t {
    IF_NONE, IF_PUSH_LOCAL, IF_POP_LOCAL, IF_PUSH_INT, IF_CONV_I2V, IF_CONV_D2V,
    IF_ADD_VV, IF_SUB_VV, IF_MUL_VV, IF_DIV_VV, IF_SET_VV, IF_B, IF_BT, IF_BF, IF_POP_LOCAL_ELEMENT,
};

bool IsReal(const TypedValue& v) { return (v.kind & KIND_MASK) == VALUE_REAL; }

}  // namespace

VMDecoded VM_Decode(uint32_t word, const uint8_t* operand, uint32_t at, uint32_t next) {
    VMDecoded d{VM_ChooseHandler(word, operand), word, next, 0, IF_NONE};
    const uint32_t typeByte = (word >> 16) & 0xff, mode = Word_Mode(word);
    const int32_t target = static_cast<int32_t>(at) + 4 * Word_BranchOffset(word);
    if (d.handler == VM_PushLocalFast || d.handler == VM_PopToLocalFast) {
        d.inlineForm = d.handler == VM_PushLocalFast ? IF_PUSH_LOCAL : IF_POP_LOCAL;
        d.arg = static_cast<int32_t>(Load32(operand) & 0x0fffffff) - VARIABLE_ID_FIRST_USER;
    } else if (d.handler == VM_ConvIntToVarFast) {
        d.inlineForm = IF_CONV_I2V;
    } else if (d.handler == VM_ConvDoubleToVarFast) {
        d.inlineForm = IF_CONV_D2V;
    } else if (Word_Opcode(word) == OP_POP && typeByte == 0x55 && Word_Immediate(word) == -7 &&
               (word & WORD_HAS_OPERAND) && (Load32(operand) & 0xE0000000u) == 0x20000000u) {
        // An element of a local array named in the instruction, the index on the stack.
        d.inlineForm = IF_POP_LOCAL_ELEMENT;
        d.arg = static_cast<int32_t>(Load32(operand) & 0x0fffffff) - VARIABLE_ID_FIRST_USER;
    } else if (Word_Opcode(word) == OP_PUSHI) {
        d.inlineForm = IF_PUSH_INT;
        d.arg = Word_Immediate(word);
    } else if (typeByte == 0x55 && mode == 0 && Word_Opcode(word) >= OP_MUL && Word_Opcode(word) <= OP_SUB) {
        const uint32_t op = Word_Opcode(word);
        d.inlineForm = op == OP_ADD ? IF_ADD_VV : op == OP_SUB ? IF_SUB_VV : op == OP_MUL ? IF_MUL_VV
                       : op == OP_DIV ? IF_DIV_VV : IF_NONE;
    } else if (typeByte == 0x55 && Word_Opcode(word) == OP_SET && mode >= CMP_LT && mode <= CMP_GT) {
        d.inlineForm = IF_SET_VV;
        d.arg = static_cast<int32_t>(mode);
    } else if (Word_Opcode(word) == OP_B || Word_Opcode(word) == OP_BT || Word_Opcode(word) == OP_BF) {
        d.inlineForm = Word_Opcode(word) == OP_B ? IF_B : Word_Opcode(word) == OP_BT ? IF_BT : IF_BF;
        d.arg = target;
    }
    return d;
}

THandler VM_ChooseHandler(uint32_t word, const uint8_t* operand) {
    const uint32_t op = Word_Opcode(word);
    const bool hasOperand = (word & WORD_HAS_OPERAND) != 0;
    // A local named in the instruction, whole (scope written, no index).
    auto plainLocal = [&] {
        return hasOperand && Word_Immediate(word) == -7 &&
               (Load32(operand) & 0xE0000000u) == 0xA0000000u;
    };
    switch (op) {
        case OP_POP:
            if (Word_Type1(word) == T_VAR && Word_Type2(word) == T_VAR && plainLocal()) return VM_PopToLocalFast;
            break;
        case OP_PUSH:
            if (Word_Type1(word) == T_VAR && plainLocal()) return VM_PushLocalFast;
            break;
        case OP_CONV:
            if ((word & 0xf00) == 0 && ((word >> 16) & 0xff) == 0x52) return VM_ConvIntToVarFast;
            if ((word & 0xf00) == 0 && ((word >> 16) & 0xff) == 0x50) return VM_ConvDoubleToVarFast;
            break;
        case OP_CALL:
            if (Word_Type1(word) == T_INT32 && hasOperand) {
                const int32_t id = LoadI32(operand);
                if (id < FUNCTION_ID_SCRIPT_BASE) return VM_CallBuiltinFast;
                if (id > FUNCTION_ID_EXTENSION_BASE || id == FUNCTION_ID_SCRIPT_EXECUTE) return DoCall;
                return VM_CallScriptFast;
            }
            break;
        default: break;
    }
    return g_Handlers[op];
}

bool VM_ExecBuffer(VMBuffer* buffer, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args) {
    return VM_ExecUnit(buffer, nullptr, self, other, result, argc, args);
}

bool VM_ExecUnit(VMBuffer* buffer, const CCode* unit, CInstance* self, CInstance* other, TypedValue* result,
                 int32_t argc, TypedValue* args) {
    if (result) TypedValue_Reset(*result);
    if (buffer == nullptr || !buffer->Prepare()) {
        g_LastError = buffer ? buffer->error : "no code";
        Error_RuntimeError("%s", g_LastError.c_str());
        return false;
    }
    if (g_Trace) dbg_csol->Output("script = %s\n", unit != nullptr && unit->name != nullptr ? unit->name : "");
    VMState s;
    s.self = self;
    s.other = other;
    s.blockSize = STACK_STEP;
    while (s.blockSize < buffer->maxDepth + 16 * static_cast<size_t>(argc) + 2048) s.blockSize += STACK_STEP;
    s.block = static_cast<uint8_t*>(std::aligned_alloc(16, s.blockSize));
    std::memset(s.block, 0, s.blockSize);
    // The arguments as they are, the last one ending at the block's end.
    uint8_t* sp = s.block + s.blockSize - 16 * static_cast<size_t>(argc);
    for (int32_t i = 0; i < argc; ++i) {
        TypedValue copy;
        TypedValue_Reset(copy);
        copy.Assign(args[i]);
        std::memcpy(sp + 16 * i, &copy, 16);
    }
    s.argumentsFromEnd = 16 * static_cast<size_t>(argc);
    s.argumentCount = argc;
    int32_t savedArgumentCount = 0;
    TypedValue* const savedArguments = g_HookScript_CurrentArguments(&savedArgumentCount);
    VM_PublishArguments(s);
    Enter(s, buffer, unit);
    s.locals = NewLocals(buffer->localCount);
    s.outer = g_Current;
    g_Current = &s;
    const bool savedFailed = g_ErrorEvaluationFailed;
    g_ErrorEvaluationFailed = false;

    for (;;) {
        const uint32_t at = s.position;
        if (at < s.end) {
            const VMDecoded& d = s.decoded[at >> 2];
            s.currentPosition = at;
            if (d.inlineForm != IF_NONE && !g_VMDebug.connected) {
                // The hottest forms, without a call; the cases they leave go to the handler.
                switch (d.inlineForm) {
                    case IF_PUSH_LOCAL: {
                        const TypedValue& local = s.locals[static_cast<size_t>(d.arg)];
                        const uint32_t kind = local.kind & KIND_MASK;
                        if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) break;
                        sp -= 16;
                        std::memcpy(sp, &local, 16);
                        s.position = d.next;
                        continue;
                    }
                    case IF_POP_LOCAL: {
                        TypedValue& local = s.locals[static_cast<size_t>(d.arg)];
                        if (TypedValue_IsOwningKind(local) || (AsValue(sp)->kind & KIND_MASK) == VALUE_ARRAY) break;
                        std::memcpy(&local, sp, 16);  // the item's reference moves into the local
                        sp += 16;
                        s.position = d.next;
                        continue;
                    }
                    case IF_POP_LOCAL_ELEMENT: {
                        const int32_t index = LoadI32(sp);
                        TypedValue& local = s.locals[static_cast<size_t>(d.arg)];
                        // A real store into an array (or a slot that becomes one); the rest is the handler's.
                        if (index < 0 || index >= ARRAY_ROW_LENGTH || !IsReal(*AsValue(sp + 8)) ||
                            ((local.kind & KIND_MASK) != VALUE_ARRAY && (local.kind & KIND_MASK) != VALUE_UNSET))
                            break;
                        TypedValue_SetIndexed(local, *AsValue(sp + 8), index);
                        sp += 24;
                        s.position = d.next;
                        continue;
                    }
                    case IF_PUSH_INT:
                        sp = PushInt32(sp, d.arg);
                        s.position = d.next;
                        continue;
                    case IF_CONV_I2V:
                        sp = PushValue(sp + 8, TypedValue_FromReal(static_cast<double>(LoadI32(sp))));
                        s.position = d.next;
                        continue;
                    case IF_CONV_D2V: {
                        double v;
                        std::memcpy(&v, sp, 8);
                        sp = PushValue(sp + 8, TypedValue_FromReal(v));
                        s.position = d.next;
                        continue;
                    }
                    case IF_ADD_VV: case IF_SUB_VV: case IF_MUL_VV: case IF_DIV_VV: {
                        const TypedValue* right = AsValue(sp);
                        TypedValue* left = AsValue(sp + 16);
                        if (!IsReal(*right) || !IsReal(*left)) break;
                        const double r = d.inlineForm == IF_ADD_VV   ? left->real + right->real
                                         : d.inlineForm == IF_SUB_VV ? left->real - right->real
                                         : d.inlineForm == IF_MUL_VV ? left->real * right->real
                                                                     : left->real / right->real;
                        *left = TypedValue_FromReal(r);
                        sp += 16;
                        s.position = d.next;
                        continue;
                    }
                    case IF_SET_VV: {
                        const TypedValue* right = AsValue(sp);
                        const TypedValue* left = AsValue(sp + 16);
                        if (!IsReal(*right) || !IsReal(*left)) break;
                        const double diff = left->real - right->real;
                        const int cmp = diff < -g_MathEpsilon ? -1 : diff > g_MathEpsilon ? 1 : 0;
                        sp = PushInt32(sp + 32, VM_CompareHolds(static_cast<uint32_t>(d.arg), cmp) ? 1 : 0);
                        s.position = d.next;
                        continue;
                    }
                    case IF_B: case IF_BT: case IF_BF: {
                        if ((++g_BranchCounter & 4095) == 0) PumpMessages();
                        bool jump = true;
                        if (d.inlineForm != IF_B) {
                            jump = (LoadI32(sp) != 0) == (d.inlineForm == IF_BT);
                            sp += 8;
                        }
                        s.position = jump ? static_cast<uint32_t>(d.arg) : d.next;
                        continue;
                    }
                    default: break;
                }
            }
            s.position = d.next;
            uint8_t* next = (g_VMDebug.connected && VM_DebugBeforeInstruction(s, at))
                                ? VM_DebugBreak(sp, s)
                                : d.handler(d.word, sp, s.code + at + 4, s);
            if (next == nullptr) {
                if (VM_ThrowPending() && !s.failed) {  // a thrown value: on at its handler, or this run stops
                    if ((sp = VM_TakeThrow(s, sp, at)) != nullptr) continue;
                    break;
                }
                Unwind(s, sp, at);
                break;
            }
            sp = next;
            if (s.failed) {
                Unwind(s, sp, s.position);
                break;
            }
            if (VM_ThrowPending()) [[unlikely]] {
                if ((sp = VM_TakeThrow(s, sp, s.position)) != nullptr) continue;
                break;
            }
            continue;
        }
        if (s.callDepth < 1) break;
        // A script that ran off its end answers a real 0.
        const std::vector<uint8_t>& types = s.buffer->entryTypes.back();
        ReleaseItems(types, types.size(), sp);
        sp = LeaveScript(s);
        TypedValue zero = TypedValue_FromReal(0.0);
        std::memcpy(sp, &zero, 16);
    }

    if (!s.failed) {
        // The item left on top is the run's result; the rest is released.
        std::vector<uint8_t> left;
        const VMBuffer& last = *s.buffer;
        if (last.Size() > 0) {
            const uint32_t op = Word_Opcode(Load32(last.code.data() + s.currentPosition));
            left = op == OP_RET || op == OP_EXIT ? last.entryTypes[last.number[s.currentPosition / 4]]
                                                 : last.entryTypes.back();
        }
        if (!left.empty()) {
            const uint32_t top = left.back();
            if (result && top <= T_STRING) {
                result->flags = 0;
                VM_PushAsValue(*result, top, sp);
                if (top == T_INT32) *result = TypedValue_FromInt32(LoadI32(sp));
                if (top == T_INT64) { int64_t i; std::memcpy(&i, sp, 8); *result = TypedValue_FromInt64(i); }
            } else {
                VM_ReleaseItem(top, sp);
            }
            ReleaseItems(left, left.size() - 1, sp + VM_ItemSize(top));
        }
        g_LastError.clear();
    } else {
        g_LastError = s.error;
    }
    // The block may have moved since the start: the arguments are found from its end.
    for (int32_t i = 0; i < argc; ++i) TypedValue_Release(*AsValue(BlockEnd(s) - 16 * static_cast<size_t>(argc - i)));
    RetireLocals(s.locals);
    VM_FreeTryChain(s.tryHead);
    g_HookScript_SetCurrentArguments(savedArguments, savedArgumentCount);
    g_Current = s.outer;
    std::free(s.block);
    const bool ok = !s.failed;
    // A run stopped by a throw that an outer run takes up did not fail as an error.
    g_ErrorEvaluationFailed = savedFailed || (!ok && !VM_ThrowPending());
    return ok;
}

// ---- Seams for thrown values ------------------------------------------------------

uint8_t* VM_LeaveCall(VMState& s) { return LeaveScript(s); }
void VM_UnwindAll(VMState& s, uint8_t* sp, uint32_t position) { Unwind(s, sp, position); }
bool VM_EnsureRoom(VMState& s, uint8_t*& sp, size_t needed) { return EnsureRoom(s, sp, needed); }
TypedValue* VM_CallArguments(VMState& s) { return AsValue(BlockEnd(s) - s.argumentsFromEnd); }

bool VM_ExecScript(CCode* unit, CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                   TypedValue* args) {
    if (unit == nullptr || unit->bytecode == nullptr) return false;
    return VM_ExecUnit(unit->bytecode, unit, self, other, result, argc, args);
}

}  // namespace vm
