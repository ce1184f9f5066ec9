#include "VmAssembler.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/Function.h"

namespace vmtest {

namespace {

int TypeCode(const std::string& s) {
    static const std::map<std::string, int> codes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4},
                                                     {"v", 5}, {"s", 6}, {"e", 15}};
    auto it = codes.find(s);
    if (it == codes.end()) throw std::runtime_error("unknown type ." + s);
    return it->second;
}

std::vector<std::string> Split(const std::string& s, char c) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, c)) out.push_back(part);
    return out;
}

struct Fixup {
    size_t at;
    std::string label;
};

}  // namespace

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
        if (op.back() == ':') {
            labels[op.substr(0, op.size() - 1)] = code.size();
            continue;
        }
        std::vector<std::string> parts = Split(op, '.');
        const std::string& name = parts[0];
        auto type = [&](size_t i) { return i < parts.size() ? static_cast<uint32_t>(TypeCode(parts[i])) : 0u; };
        if (name == "pushi") {
            std::string number;
            in >> number;
            const int32_t v = static_cast<int32_t>(std::stol(number, nullptr, 0));
            emit32(0x84000000u | (2u << 16) | (static_cast<uint32_t>(v) & 0xffff));
        } else if (name == "push") {
            const uint32_t t = type(1);
            if (t == 5) {
                uint32_t slot;
                in >> slot;
                emit32(0xC0000000u | (5u << 16) | 0xfff9u);
                emit32(slot);
            } else {
                emit32(0xC0000000u | (t << 16));
                if (t == 0) { double d; in >> d; uint64_t b; std::memcpy(&b, &d, 8); emit64(b); }
                else if (t == 3) { int64_t l; in >> l; emit64(static_cast<uint64_t>(l)); }
                else if (t == 1) { float f; in >> f; uint32_t b; std::memcpy(&b, &f, 4); emit32(b); }
                else { int64_t i; in >> i; emit32(static_cast<uint32_t>(i)); }
            }
        } else if (name == "pop") {
            uint32_t slot;
            in >> slot;
            emit32(0x45000000u | (type(2) << 20) | (type(1) << 16) | 0xfff9u);
            emit32(slot);
        } else if (name == "popz") {
            emit32(0x9E000000u | (type(1) << 16));
        } else if (name == "dup") {
            uint32_t n = 0;
            in >> n;
            emit32(0x86000000u | (type(1) << 16) | n);
        } else if (name == "conv") {
            emit32(0x07000000u | (type(2) << 20) | (type(1) << 16));
        } else if (binary.count(name)) {
            uint32_t mode = 0;
            if (name == "set") {
                std::string c;
                in >> c;
                if (!compare.count(c)) throw std::runtime_error("unknown comparison " + c);
                mode = compare.at(c);
            }
            emit32((binary.at(name) << 24) | (type(2) << 20) | (type(1) << 16) | (mode << 8));
        } else if (name == "neg" || name == "not") {
            emit32(((name == "neg" ? 0x11u : 0x12u) << 24) | (type(1) << 16));
        } else if (name == "b" || name == "bt" || name == "bf") {
            const uint32_t top = name == "b" ? 0xB6 : name == "bt" ? 0xB7 : 0xB8;
            std::string target;
            in >> target;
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
            if (target.rfind("script:", 0) == 0) id = 100000 + std::stoi(target.substr(7));
            else if (target.rfind("id:", 0) == 0) id = std::stoi(target.substr(3));
            else if (!Function_Find(target.c_str(), &id)) throw std::runtime_error("unknown built-in " + target);
            emit32(0xD9000000u | (2u << 16) | n);
            emit32(static_cast<uint32_t>(id));
        } else if (name == "ret") {
            emit32(0x9C000000u | (type(1) << 16));
        } else if (name == "exit") {
            emit32(0x9D000000u);
        } else if (name == "break") {
            uint32_t n = 0;
            in >> std::hex >> n;
            emit32(0xFF0F0000u | (n & 0xffff));
        } else if (name == "word") {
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
        const int32_t words = static_cast<int32_t>((static_cast<int64_t>(it->second) - static_cast<int64_t>(f.at)) / 4);
        uint32_t w;
        std::memcpy(&w, code.data() + f.at, 4);
        w |= static_cast<uint32_t>(words) & 0x7fffff;
        std::memcpy(code.data() + f.at, &w, 4);
    }
    return code;
}

}  // namespace vmtest
