/*
 * Turns a text listing of VM instructions into bytecode for tests. Assemble reads one instruction
 * a line, emits its 32-bit word and any operand words at once, and notes each label's byte offset
 * and each place that names a label. Those places are patched only after the last line, so a jump
 * may name a label further down. Function and built-in variable names are looked up in the
 * runner's own tables during assembly, so these must be ready first. UseStrings separately builds
 * a string block and points the global g_GameStrings at it until ClearStrings resets it.
 */
#include "VmAssembler.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/Code_Tables.h"
#include "core/Code_Variable.h"
#include "core/Function.h"

namespace vmtest {

namespace {

// Gives the number for a type suffix. Each number fits four bits, since callers shift it into bits
// 16-19 or 20-23 of the instruction word; an unknown suffix throws.
int TypeCode(const std::string& s) {
    static const std::map<std::string, int> codes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4},
                                                     {"v", 5}, {"s", 6}, {"e", 15}};
    auto it = codes.find(s);
    if (it == codes.end()) throw std::runtime_error("unknown type ." + s);
    return it->second;
}

// Keeps empty parts in the middle but drops one after a final separator. Non-empty text gives at
// least one part, which lets Assemble read parts[0] unchecked.
std::vector<std::string> Split(const std::string& s, char c) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, c)) out.push_back(part);
    return out;
}

// A variable reference: "N" (local N), or "SCOPE VAR [idx]" where SCOPE is
// self, other, all, noone, global, selfglobal, localself, local, stack or a
// number, and VAR is N (user id 100000 + N), b:NAME (a built-in) or id:X.
// "idx" takes the array index from the stack.
void VariableOperand(std::stringstream& in, uint32_t& immediate, uint32_t& ref) {
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    // Shorthand for "local N": 0xfff9 is -7 in 16 bits and 0xA0000000 is bits 31 and 29, just what
    // the long form builds. "3" gives the reference 0xA00186A3.
    if (words.size() == 1) {
        immediate = 0xfff9;
        ref = 0xA0000000u | (100000u + static_cast<uint32_t>(std::stoul(words[0])));
        return;
    }
    if (words.size() < 2) throw std::runtime_error("variable operand expected");
    static const std::map<std::string, int32_t> scopes = {{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4},
        {"global", -5}, {"selfglobal", -6}, {"local", -7}, {"localself", -8}, {"object", -9}, {"key", -10}};
    ref = 0;
    const std::string& scope = words[0];
    // With stack no scope is encoded: the immediate stays 0 and bit 29 stays clear.
    if (scope == "stack") {
        immediate = 0;
    } else {
        int32_t value = scopes.count(scope) ? scopes.at(scope) : std::stoi(scope);
        // A scope this large cannot fit the 16-bit immediate, so bit 30 stands for the 100000
        // taken off: 100005 becomes bit 30 and immediate 5.
        if (value >= 100000) {
            ref |= 1u << 30;
            value -= 100000;
        }
        // Negative scopes are kept as 16-bit two's complement, so self (-1) becomes 0xffff.
        immediate = static_cast<uint32_t>(value) & 0xffff;
        ref |= 1u << 29;
    }
    const std::string& var = words[1];
    uint32_t id;
    if (var.rfind("b:", 0) == 0) {
        const int32_t index = BuiltinVariable_Find(var.substr(2).c_str());
        if (index < 0) throw std::runtime_error("unknown built-in variable " + var);
        id = static_cast<uint32_t>(index);
    } else if (var.rfind("id:", 0) == 0) {
        id = static_cast<uint32_t>(std::stoul(var.substr(3), nullptr, 0));
    } else {
        id = 100000u + static_cast<uint32_t>(std::stoul(var));
    }
    // The mask limits the id to 28 bits so that it cannot disturb the flags in bits 29 to 31.
    ref |= id & 0x0fffffff;
    // Bit 31 means that no array index is taken from the stack; "idx" leaves it clear.
    if (!(words.size() > 2 && words[2] == "idx")) ref |= 1u << 31;
}

// A word to patch once all labels are known; at is its byte position in the code, taken just
// before the word is emitted.
struct Fixup {
    size_t at;
    std::string label;
    bool offset = false;  // the label's byte offset as the 16-bit immediate
};

}  // namespace

// Most words hold the opcode in the top byte, the second type in bits 20-23, the first in bits
// 16-19 and an immediate in the low 16. Unknown instructions, types and labels throw
// std::runtime_error.
std::vector<uint8_t> Assemble(const std::string& text) {
    static const std::map<std::string, uint32_t> binary = {
        {"mul", 0x08}, {"div", 0x09}, {"rem", 0x0A}, {"mod", 0x0B}, {"add", 0x0C}, {"sub", 0x0D},
        {"and", 0x0E}, {"or", 0x0F},  {"xor", 0x10}, {"shl", 0x13}, {"shr", 0x14}, {"set", 0x15}};
    static const std::map<std::string, uint32_t> compare = {{"lt", 1}, {"le", 2}, {"eq", 3},
                                                            {"ne", 4}, {"ge", 5}, {"gt", 6}};
    std::vector<uint8_t> code;
    std::map<std::string, size_t> labels;
    std::vector<Fixup> fixups;
    auto emit32 = [&](uint32_t w) { code.insert(code.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); };
    auto emit64 = [&](uint64_t w) { code.insert(code.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 8); };
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::stringstream in(line);
        std::string op;
        if (!(in >> op)) continue;
        // A label marks the offset of the next instruction. The rest of its line is skipped, and a
        // repeated label keeps its last position.
        if (op.back() == ':') {
            labels[op.substr(0, op.size() - 1)] = code.size();
            continue;
        }
        std::vector<std::string> parts = Split(op, '.');
        const std::string& name = parts[0];
        // A missing suffix counts as 0, the same as d.
        auto type = [&](size_t i) { return i < parts.size() ? static_cast<uint32_t>(TypeCode(parts[i])) : 0u; };
        if (name == "pushi") {
            std::string number;
            in >> number;
            if (number[0] == '@') {
                // The immediate is left zero here and filled with the label's byte offset, not a
                // distance, in the patch loop.
                fixups.push_back({code.size(), number.substr(1), true});
                emit32(0x84000000u | (2u << 16));
                continue;
            }
            const int32_t v = static_cast<int32_t>(std::stol(number, nullptr, 0));
            // Only the low 16 bits are kept: pushi -1 gives 0x8402FFFF.
            emit32(0x84000000u | (2u << 16) | (static_cast<uint32_t>(v) & 0xffff));
        } else if (name == "push") {
            const uint32_t t = type(1);
            if (t == 5) {
                uint32_t immediate, ref;
                VariableOperand(in, immediate, ref);
                emit32(0xC0000000u | (5u << 16) | immediate);
                emit32(ref);
            } else if (t == 15) {
                int32_t v;
                in >> v;
                // Type e carries its value inside the instruction, so no operand word follows.
                emit32(0xC0000000u | (15u << 16) | (static_cast<uint32_t>(v) & 0xffff));
            } else {
                emit32(0xC0000000u | (t << 16));
                if (t == 0) { double d; in >> d; uint64_t b; std::memcpy(&b, &d, 8); emit64(b); }
                else if (t == 3) { int64_t l; in >> l; emit64(static_cast<uint64_t>(l)); }
                else if (t == 1) { float f; in >> f; uint32_t b; std::memcpy(&b, &f, 4); emit32(b); }
                else { int64_t i; in >> i; emit32(static_cast<uint32_t>(i)); }
            }
        } else if (name == "pushl" || name == "pushg" || name == "pushb") {
            std::string var;
            in >> var;
            const uint32_t top = name == "pushl" ? 0xC1 : name == "pushg" ? 0xC2 : 0xC3;
            uint32_t id;
            if (var.rfind("b:", 0) == 0) id = static_cast<uint32_t>(BuiltinVariable_Find(var.substr(2).c_str()));
            else if (var.rfind("id:", 0) == 0) id = static_cast<uint32_t>(std::stoul(var.substr(3), nullptr, 0));
            else id = 100000u + static_cast<uint32_t>(std::stoul(var));
            // The opcode itself tells these three apart, so the second word is the bare id without
            // the scope and index flags of VariableOperand.
            emit32((top << 24) | (5u << 16));
            emit32(id);
        } else if (name == "pop" && parts.size() > 1 && parts[1] == "e") {
            // The stack shuffle: pop.e.T D E (distances in 4-byte units).
            int32_t d, e;
            in >> d >> e;
            // For example, pop.e.v 2 3 gives 0x055F0302: D in the low byte, E in the next.
            emit32(0x05000000u | (type(2) << 20) | (15u << 16) | ((static_cast<uint32_t>(e) & 0xff) << 8) |
                   (static_cast<uint32_t>(d) & 0xff));
        } else if (name == "pop") {
            uint32_t immediate, ref;
            VariableOperand(in, immediate, ref);
            // del and decl are not type suffixes, so they must be tested before type(2), which
            // would throw on them.
            const uint32_t second = parts.size() > 2 && parts[2] == "del" ? 8u
                                    : parts.size() > 2 && parts[2] == "decl" ? 9u
                                                                               : type(2);
            emit32(0x45000000u | (second << 20) | (type(1) << 16) | immediate);
            emit32(ref);
        } else if (name == "pushenv" || name == "popenv") {
            // pushenv label / pushenv.v label / popenv label / popenv.exit
            std::string target;
            in >> target;
            uint32_t w = (name == "pushenv" ? 0xBAu : 0xBBu) << 24;
            if (name == "pushenv" && parts.size() > 1 && parts[1] == "v") w |= 1u << 23;
            if (name == "popenv" && parts.size() > 1 && parts[1] == "exit") w |= 0xF0u << 16;
            // popenv.exit is written without a label and so gets no patch; its set bits 20-22 lie
            // within the jump distance field.
            if (!target.empty()) fixups.push_back({code.size(), target});
            emit32(w);
        } else if (name == "popz") {
            emit32(0x9E000000u | (type(1) << 16));
        } else if (name == "dup") {
            std::string count = "0";
            in >> count;
            const uint32_t n = static_cast<uint32_t>(std::stoul(count, nullptr, 0));
            emit32(0x86000000u | (type(1) << 16) | n);
        } else if (name == "conv") {
            std::string mode = "m0";
            in >> mode;
            emit32(0x07000000u | (type(2) << 20) | (type(1) << 16) | (static_cast<uint32_t>(std::stoul(mode.substr(1))) << 8));
        } else if (binary.count(name)) {
            uint32_t bits = 0;
            // Operands may come in any order, as each only sets bits: set.v.v lt gives 0x15550100.
            for (std::string c; in >> c;) {
                if (compare.count(c)) bits |= compare.at(c) << 8;
                else if (c[0] == 'm') bits |= static_cast<uint32_t>(std::stoul(c.substr(1))) << 8;
                else if (c == "unsigned") bits |= 0x8000;
                else throw std::runtime_error("unknown operand " + c);
            }
            emit32((binary.at(name) << 24) | (type(2) << 20) | (type(1) << 16) | bits);
        } else if (name == "neg" || name == "not") {
            std::string mode = "m0";
            in >> mode;
            emit32(((name == "neg" ? 0x11u : 0x12u) << 24) | (type(1) << 16) | (static_cast<uint32_t>(std::stoul(mode.substr(1))) << 8));
        } else if (name == "b" || name == "bt" || name == "bf") {
            const uint32_t top = name == "b" ? 0xB6 : name == "bt" ? 0xB7 : 0xB8;
            std::string target;
            in >> target;
            // A number is taken as a ready distance in words, so a branch label cannot start with
            // a digit or a minus sign.
            if (!target.empty() && (std::isdigit(static_cast<unsigned char>(target[0])) || target[0] == '-')) {
                emit32((top << 24) | (static_cast<uint32_t>(std::stoi(target)) & 0x7fffff));
            } else {
                fixups.push_back({code.size(), target});
                emit32(top << 24);
            }
        } else if (name == "call") {
            std::string target;
            uint32_t n = 0;
            in >> target >> n;
            int32_t id;
            // Scripts share the id space with built-in functions, starting at 100000: script:5 is
            // called as 100005.
            if (target.rfind("script:", 0) == 0) id = 100000 + std::stoi(target.substr(7));
            else if (target.rfind("id:", 0) == 0) id = std::stoi(target.substr(3));
            else if (!Function_Find(target.c_str(), &id)) throw std::runtime_error("unknown built-in " + target);
            emit32(0xD9000000u | (2u << 16) | n);
            emit32(static_cast<uint32_t>(id));
        } else if (name == "callv") {
            uint32_t n = 0;
            in >> n;
            emit32(0x99000000u | (5u << 16) | n);
        } else if (name == "ret") {
            emit32(0x9C000000u | (type(1) << 16));
        } else if (name == "exit") {
            emit32(0x9D000000u);
        } else if (name == "break") {
            uint32_t n = 0;
            in >> std::hex >> n;
            emit32(0xFF0F0000u | (n & 0xffff));
        } else if (name == "word") {
            // Emits a raw hexadecimal word, for encodings that the mnemonics do not cover.
            uint32_t w;
            in >> std::hex >> w;
            emit32(w);
        } else {
            throw std::runtime_error("unknown instruction " + op);
        }
    }
    for (const Fixup& f : fixups) {
        auto it = labels.find(f.label);
        if (it == labels.end()) throw std::runtime_error("unknown label " + f.label);
        if (f.offset) {
            // Only the two low bytes are written, leaving the opcode and type in the upper half as
            // emitted.
            code[f.at] = static_cast<uint8_t>(it->second);
            code[f.at + 1] = static_cast<uint8_t>(it->second >> 8);
            continue;
        }
        // The distance is counted in words from the jump's own start, not from the instruction
        // after it. A jump at byte 8 to a label at 0 gives -2, stored as 0x7FFFFE.
        const int32_t words = static_cast<int32_t>((static_cast<int64_t>(it->second) - static_cast<int64_t>(f.at)) / 4);
        uint32_t w;
        std::memcpy(&w, code.data() + f.at, 4);
        // The OR relies on the distance bits having been emitted as zero.
        w |= static_cast<uint32_t>(words) & 0x7fffff;
        std::memcpy(code.data() + f.at, &w, 4);
    }
    return code;
}

// The block belongs to the caller and must stay alive and unresized while g_GameStrings points
// into it. Its former content is replaced.
void UseStrings(std::vector<uint8_t>& block, std::initializer_list<const char*> strings) {
    // {u32 offset per string}, then each string as {u32 length, bytes, 0}.
    const uint32_t count = static_cast<uint32_t>(strings.size());
    block.assign(4 * count, 0);
    uint32_t n = 0;
    for (const char* text : strings) {
        // Offsets count from the block's start, and strings are packed without padding: for "ab"
        // and "c" they are 8 and 15. Hence the memcpy for lengths that may be unaligned.
        const uint32_t at = static_cast<uint32_t>(block.size());
        const uint32_t length = static_cast<uint32_t>(std::strlen(text));
        std::memcpy(block.data() + 4 * n++, &at, 4);
        block.resize(at + 4 + length + 1, 0);
        std::memcpy(block.data() + at, &length, 4);
        std::memcpy(block.data() + at + 4, text, length);
    }
    // Set last, because each resize above may move the storage.
    g_GameStrings = {block.data(), block.size(), block.data(), count};
}

// Only drops the pointers; the block itself remains the caller's to free.
void ClearStrings() { g_GameStrings = {}; }

}  // namespace vmtest
