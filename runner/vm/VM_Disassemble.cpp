// The listing of bytecode: one line per instruction with its offset, its
// bytes, its name and type suffixes, and its operand.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/Code_Variable.h"
#include "core/Function.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"

namespace vm {

// Turns bytecode into readable text without running it. VM_DisassembleCode walks a buffer from
// offset 0 and appends one line per step; VM_DisassembleOne decodes a single instruction and
// answers the offset of the next, so that answer alone drives the walk. Names come from the word's
// whole top byte, flag bits included, which is why 0x99 and 0xD9 are both "call"; a byte without a
// name gives null and is listed as "unknown". Nothing is kept between instructions.
const char* VM_OpcodeName(uint32_t topByte) {
    switch (topByte) {
        case 0xC0: return "push";
        case 0x80: return "pushv";
        case 0xC1: return "push.l";
        case 0xC2: return "push.g";
        case 0xC3: return "push.b";
        case 0x84: return "push.i";
        case 0x45: return "pop";
        case 0x05: return "popv";
        case 0x86: return "dup";
        case 0x07: return "conv";
        case 0x08: return "mul";
        case 0x09: return "div";
        case 0x0A: return "rem";
        case 0x0B: return "mod";
        case 0x0C: return "add";
        case 0x0D: return "sub";
        case 0x0E: return "and";
        case 0x0F: return "or";
        case 0x10: return "xor";
        case 0x11: return "neg";
        case 0x12: return "not";
        case 0x13: return "shl";
        case 0x14: return "shr";
        case 0x15: return "set";
        case 0xB6: return "b";
        case 0xB7: return "bt";
        case 0xB8: return "bf";
        case 0x99: case 0xD9: return "call";
        case 0xBA: return "pushenv";
        case 0xBB: return "popenv";
        case 0x9C: return "ret";
        case 0x9D: return "exit";
        case 0x9E: return "popz";
        case 0xFF: return "break";
        default: return nullptr;
    }
}

namespace {

// Indexed by the type number in the instruction word; numbers without a suffix have empty entries,
// so they add nothing to the name.
const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", "", "", "", "", "", "", "", ".e"};

// Only ever lengthens: text already past the column stays whole, and what follows then joins it
// without a space.
void PadTo(std::string& line, size_t column) {
    while (line.size() < column) line += ' ';
}

}  // namespace

// Replaces `line` with the listing of the instruction at `offset`. The answer is always beyond an
// `offset` that lies inside the code, so a caller's loop ends.
uint32_t VM_DisassembleOne(const char* codeName, const uint8_t* code, uint32_t size, uint32_t offset,
                           std::string& line) {
    char text[256];
    line.clear();
    // One to three leftover bytes hold no instruction: the line stays empty and the walk ends.
    if (offset + 4 > size) return size;
    uint32_t word;
    std::memcpy(&word, code + offset, 4);
    uint32_t operandSize = (word & WORD_HAS_OPERAND) ? VM_OperandSize(Word_Type1(word)) : 0;
    // An operand cut off by the end of the code is shortened to the bytes there are. With size 10,
    // offset 4 and an 8-byte operand, 2 bytes are listed and 10 is answered.
    if (offset + 4 + operandSize > size) operandSize = size - offset - 4;
    snprintf(text, sizeof text, "%08x : ", offset);
    line += text;
    for (uint32_t i = 0; i < 4 + operandSize; ++i) {
        snprintf(text, sizeof text, "%02x", code[offset + i]);
        line += text;
    }
    // The widest prefix is 11 characters plus 24 hex digits, 35 in all, so column 36 still leaves
    // a space.
    PadTo(line, 36);
    const uint32_t top = Word_TopByte(word);
    const char* name = VM_OpcodeName(top);
    line += name ? name : "unknown";
    // These two bits of the top byte tell how many types to show: 0xC0 gives 0x80 and one suffix,
    // 0x07 gives 0 and two, 0xB6 gives 0xA0 and none.
    if ((top & 0xA0) == 0x80) {
        line += kSuffix[Word_Type1(word)];
    } else if ((top & 0xA0) == 0) {
        line += kSuffix[Word_Type1(word)];
        line += kSuffix[Word_Type2(word)];
    }
    PadTo(line, 46);
    const uint8_t* operand = code + offset + 4;
    // Only a complete operand is decoded, since the copies below read its full size.
    if ((word & WORD_HAS_OPERAND) && operandSize == VM_OperandSize(Word_Type1(word))) {
        switch (Word_Type1(word)) {
            case T_DOUBLE: { double d; std::memcpy(&d, operand, 8); snprintf(text, sizeof text, "%f", d); break; }
            case T_FLOAT: { float f; std::memcpy(&f, operand, 4); snprintf(text, sizeof text, "%f", f); break; }
            case T_INT32: {
                int32_t i;
                std::memcpy(&i, operand, 4);
                const char* builtin = nullptr;
                // Ids outside the registered built-ins, such as scripts, keep a null name and are
                // printed as numbers.
                if (top == 0xD9 && i >= 0 && i < FUNCTION_ID_SCRIPT_BASE && i < Function_Count()) {
                    TBuiltinFunction f;
                    int32_t count;
                    uint8_t flag;
                    Function_GetInfo(i, &builtin, &f, &count, &flag);
                }
                if (builtin) snprintf(text, sizeof text, "%s", builtin);
                else snprintf(text, sizeof text, "%d", i);
                break;
            }
            case T_INT64: { int64_t l; std::memcpy(&l, operand, 8); snprintf(text, sizeof text, "%" PRId64, l); break; }
            case T_BOOL: { int32_t b; std::memcpy(&b, operand, 4); snprintf(text, sizeof text, "%s", b == 1 ? "true" : "false"); break; }
            case T_VAR: {
                uint32_t ref;
                std::memcpy(&ref, operand, 4);
                // Bit 29 says the scope is written in the word; without it the listing cannot tell
                // whose variable is meant. Bit 30 marks an instance id, stored as its distance
                // from VARIABLE_ID_FIRST_USER.
                if (ref & (1u << 29)) {
                    const int32_t scope = Word_Immediate(word) + ((ref & (1u << 30)) ? VARIABLE_ID_FIRST_USER : 0);
                    snprintf(text, sizeof text, "$%s$",
                             Variable_ShownName(codeName, scope, static_cast<int32_t>(ref & 0x0fffffff)));
                } else {
                    snprintf(text, sizeof text, "$unknown$");
                }
                break;
            }
            case T_STRING: case T_DSTRING: {
                uint32_t index;
                std::memcpy(&index, operand, 4);
                const char* s = Word_Type1(word) == T_STRING ? VM_GameString(static_cast<int32_t>(index)) : nullptr;
                // Longer strings are cut to fit `text`, losing their closing quote.
                snprintf(text, sizeof text, "\"%s\"", s ? s : "");
                break;
            }
            // `text` still holds the last byte's hex digits here and must be emptied before it is
            // appended.
            default: text[0] = 0;
        }
        line += text;
    } else if (word & WORD_BRANCH_FORM) {
        // Distances count words from the branch itself, as Jump does: at 0x20 a distance of -3
        // gives 0x14, the unsigned sum wrapping to the right address.
        snprintf(text, sizeof text, "0x%08x", offset + 4 * static_cast<uint32_t>(Word_BranchOffset(word)));
        line += text;
    } else if (Word_Type1(word) == T_IMMEDIATE) {
        snprintf(text, sizeof text, "%d", Word_Immediate(word));
        line += text;
    }
    line += '\n';
    return offset + 4 + operandSize;
}

std::string VM_DisassembleCode(const char* codeName, const VMBuffer& buffer) {
    std::string all, line;
    for (uint32_t at = 0; at < buffer.Size();) {
        at = VM_DisassembleOne(codeName, buffer.code.data(), buffer.Size(), at, line);
        all += line;
    }
    return all;
}

}  // namespace vm
