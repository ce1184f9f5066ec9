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

// A game under construction: its strings and code entries by name, the called names gathered for
// its FUNC chunk.
struct BytecodeGame {
    gamedata::GameData game;
    std::map<std::string, gamedata::Function> functions;

    int Text(const std::string& text) {
        for (size_t i = 0; i < game.strings.size(); ++i)
            if (game.strings[i] == text) return static_cast<int>(i);
        game.strings.push_back(text);
        return static_cast<int>(game.strings.size() - 1);
    }
    // push the string as a value
    std::string PushText(const std::string& text) { return "push.s " + std::to_string(Text(text)) + "\nconv.s.v\n"; }
    // show_debug_message(label + string(<what `value` leaves on the stack>))
    std::string Show(const std::string& label, const std::string& value) {
        return PushText(label) + value + "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
    }
    // A code entry of this text, returning 0; its index.
    int32_t Code(const std::string& name, const std::string& text) {
        const auto index = static_cast<uint32_t>(game.bytecode.code.size());
        game.bytecode.code.push_back(BytecodeEntry(name.c_str(), text + "pushi 0\nconv.i.v\nret.v", index, functions));
        return static_cast<int32_t>(index);
    }
    // The game's only object, `name`, whose create event runs `create`, in a room "rm_" + name holding
    // one instance of it; the event's code index.
    int32_t OneObject(const std::string& name, const std::string& create) {
        gamedata::Object object;
        object.name = "obj_" + name;
        const int32_t code = Code("gml_Object_obj_" + name + "_Create_0", create);
        object.events[0].push_back({0, code});
        game.objects = {object};
        AddRoomWithOneInstance(game, "rm_" + name);
        return code;
    }
    gamedata::GameData Finish() {
        for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
        return game;
    }
};

// A small integer as a value on the stack.
inline std::string Num(int value) { return "pushi " + std::to_string(value) + "\nconv.i.v\n"; }

// A call of `name` with these arguments (each what it leaves on the stack), first argument first.
inline std::string Call(const std::string& name, const std::vector<std::string>& arguments) {
    std::string text;
    for (auto a = arguments.rbegin(); a != arguments.rend(); ++a) text += *a;
    return text + "call " + name + " " + std::to_string(arguments.size()) + "\n";
}

}  // namespace e2e
