// Bytecode for the containers the end-to-end tests write: assembled text in
// which every "call NAME N" names a built-in or script by name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../vm/VmAssembler.h"
#include "gamedata/writer/ContainerWriter.h"

namespace e2e {

// A room of this name at 60 steps a second holding one instance (id 100001) of object 0 at (x, y).
inline void AddRoomWithOneInstance(gamedata::GameData& game, const std::string& name, int32_t x = 0, int32_t y = 0) {
    gamedata::Room room;
    room.name = name;
    room.speed = 60;
    room.instances.push_back({x, y, 0, 100001, -1});
    game.rooms.push_back(room);
}

// Assembles `text` as code entry `codeIndex`: the called names go to the
// FUNC chunk (in `functions`) with the calls as their references.
inline gamedata::CodeEntry BytecodeEntry(const char* name, const std::string& text, uint32_t codeIndex,
                                         std::map<std::string, gamedata::Function>& functions) {
    std::stringstream in(text), out;
    std::vector<std::string> called;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("call ", 0) == 0) {
            std::stringstream words(line);
            std::string word, target, count;
            words >> word >> target >> count;
            called.push_back(target);
            line = "call id:0 " + count;
        }
        out << line << "\n";
    }
    gamedata::CodeEntry entry;
    entry.name = name;
    entry.locals = 2;
    entry.bytecode = vmtest::Assemble(out.str());
    // The calls in order: a call word of type 2 (0xD902....) followed by its operand 0.
    size_t next = 0;
    for (size_t at = 0; at + 8 <= entry.bytecode.size() && next < called.size(); at += 4) {
        uint32_t word, operand;
        std::memcpy(&word, entry.bytecode.data() + at, 4);
        std::memcpy(&operand, entry.bytecode.data() + at + 4, 4);
        if ((word & 0xFFFF0000u) != 0xD9020000u || operand != 0) continue;
        gamedata::Function& f = functions[called[next]];
        f.name = called[next++];
        f.references.push_back({codeIndex, static_cast<uint32_t>(at)});
        at += 4;
    }
    EXPECT_EQ(next, called.size()) << name;
    return entry;
}

// A small integer as a value on the stack.
inline std::string Num(int value) { return "pushi " + std::to_string(value) + "\nconv.i.v\n"; }

// A call of `name` with these arguments (each what it leaves on the stack), first argument first.
inline std::string Call(const std::string& name, const std::vector<std::string>& arguments) {
    std::string text;
    for (auto a = arguments.rbegin(); a != arguments.rend(); ++a) text += *a;
    return text + "call " + name + " " + std::to_string(arguments.size()) + "\n";
}

}  // namespace e2e
