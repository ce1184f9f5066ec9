// The bytecode instruction word, its operand types and the size of the stack
// item each type occupies.
//
// Word layout (little-endian, 4-byte aligned): bits 24-28 opcode, bit 30 an
// operand follows, bits 16-19 first type (the top item), bits 20-23 second
// type, bits 8-11 the mode field, bits 0-15 the immediate, bits 0-22 a signed
// branch offset in words.
#pragma once

#include <cstdint>

namespace vm {

enum Opcode : uint8_t {
    OP_PUSH = 0, OP_PUSHLOC = 1, OP_PUSHGLB = 2, OP_PUSHBLTN = 3, OP_PUSHI = 4, OP_POP = 5, OP_DUP = 6, OP_CONV = 7,
    OP_MUL = 8, OP_DIV = 9, OP_REM = 10, OP_MOD = 11, OP_ADD = 12, OP_SUB = 13, OP_AND = 14, OP_OR = 15, OP_XOR = 16,
    OP_NEG = 17, OP_NOT = 18, OP_SHL = 19, OP_SHR = 20, OP_SET = 21, OP_B = 22, OP_BT = 23, OP_BF = 24, OP_CALL = 25,
    OP_PUSHENV = 26, OP_POPENV = 27, OP_RET = 28, OP_EXIT = 29, OP_POPZ = 30, OP_BREAK = 31,
};

enum OperandType : uint8_t {
    T_DOUBLE = 0, T_FLOAT = 1, T_INT32 = 2, T_INT64 = 3, T_BOOL = 4, T_VAR = 5, T_STRING = 6, T_DSTRING = 7,
    T_IMMEDIATE = 15,
    // Not written in words: the with-statement frame that pushenv leaves on
    // the stack for its popenv {saved self, saved other, target list, cursor}.
    T_ENV = 16,
};

// Not an operand type: the answer for a pair of types no rule covers.
constexpr uint32_t T_NONE = 0xff;

// Comparison codes of `set` (mode field).
enum CompareCode : uint8_t { CMP_LT = 1, CMP_LE = 2, CMP_EQ = 3, CMP_NE = 4, CMP_GE = 5, CMP_GT = 6 };

constexpr uint32_t WORD_HAS_OPERAND = 1u << 30;
constexpr uint32_t WORD_BRANCH_FORM = 1u << 29;

inline uint32_t Word_Opcode(uint32_t w) { return (w >> 24) & 0x1f; }
inline uint32_t Word_TopByte(uint32_t w) { return w >> 24; }
inline uint32_t Word_Type1(uint32_t w) { return (w >> 16) & 0xf; }
inline uint32_t Word_Type2(uint32_t w) { return (w >> 20) & 0xf; }
inline uint32_t Word_Mode(uint32_t w) { return (w >> 8) & 0xf; }
inline int32_t Word_Immediate(uint32_t w) { return static_cast<int16_t>(w & 0xffff); }
inline int32_t Word_BranchOffset(uint32_t w) { return static_cast<int32_t>(w << 9) >> 9; }

// Whether a typed comparison code holds for cmp (-1 less, 0 equal, 1 greater).
inline bool VM_CompareHolds(uint32_t code, int cmp) {
    switch (code) {
        case CMP_LT: return cmp < 0;
        case CMP_LE: return cmp <= 0;
        case CMP_EQ: return cmp == 0;
        case CMP_NE: return cmp != 0;
        case CMP_GE: return cmp >= 0;
        default: return cmp > 0;
    }
}

// Where a difference of two reals lies against the tolerance: 0 below
// -epsilon, 1 within it, 2 above. Not for a NaN.
inline uint32_t VM_CompareClass(double difference, double epsilon) {
    return difference < -epsilon ? 0 : difference > epsilon ? 2 : 1;
}

// A typed comparison of two reals within the tolerance; a NaN difference holds for nothing.
inline bool VM_CompareRealsHold(uint32_t code, double left, double right, double epsilon) {
    const double d = left - right;
    if (d != d) return false;
    return VM_CompareHolds(code, static_cast<int>(VM_CompareClass(d, epsilon)) - 1);
}

// The result type of a two-operand arithmetic or bitwise instruction over
// items (or values) of these types; T_NONE for a pair no rule covers.
uint32_t VM_BinaryResultType(uint32_t op, uint32_t left, uint32_t right);

// Bytes of the operand that follows a word with bit 30 set.
inline uint32_t VM_OperandSize(uint32_t type) {
    static constexpr uint8_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return sizes[type & 0xf];
}

// Bytes of a stack item. Every item takes a multiple of 8 bytes so that the
// doubles, pointers and values on the stack stay aligned on this 64-bit
// target: a string item holds a whole RefString pointer.
inline uint32_t VM_ItemSize(uint32_t type) {
    static constexpr uint8_t sizes[32] = {8, 8, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32};
    return sizes[type & 0x1f];
}

// Bytes the compiler counts for an item of the type (the unit of the stack
// shuffle's distances): 4 for the 4-byte types, as the instruction set has it.
inline uint32_t VM_WrittenItemSize(uint32_t type) {
    static constexpr uint8_t sizes[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return sizes[type & 0xf];
}

// The listing name of a top byte, or nullptr for a top byte no instruction has.
const char* VM_OpcodeName(uint32_t topByte);

}  // namespace vm
