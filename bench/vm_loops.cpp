// The interpreter against Lua 5.4 on the same loops, side by side in one
// run: a local's integer sum, real arithmetic, string concatenation, array
// fill, a recursive call, a global and an instance variable read and written
// each round, a map with number keys and with sparse ones (set and found
// through the built-ins), `mod` and `div` of reals, a script
// call, a script that reads its caller's instance (a method), and a built-in
// call. Each figure is the best of several rounds (nine unless --rounds
// says), ours and Lua's run in turn, in processor time; the ratio is our
// time over Lua's (1 or less: at least as fast as Lua). When the `luajit` program is installed, LuaJIT 2.1 with its
// compiler off (-joff: its interpreter alone) runs the same chunks as a child
// process, timed inside it the same way, in a column of its own.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "app/Builtin_Order.h"
#include "core/Code_Unit.h"
#include "core/Core_Settings.h"
#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/Timing.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn_Value.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VmAssembler.h"
#include "vm/VM_CodeUnits.h"

namespace {

std::vector<std::unique_ptr<CCode>> g_Scripts;

std::vector<uint8_t> g_StringBlock;

struct Loop {
    const char* name;
    std::string bytecode;  // %N% stands for the count
    const char* lua;       // a chunk that takes the count as ... and returns the result
    int32_t count;
};

std::string WithCount(std::string text, int32_t n) {
    const std::string key = "%N%";
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), std::to_string(n));
    return text;
}

// The processor time this thread has used, ms. LuaJIT's child times itself
// with os.clock() (its processor time), so ours and Lua's are processor time
// too: time the thread spent waiting for a core on a busy machine counts
// for none of the three.
double ThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The best time of each of two bodies over the rounds, the two run in turn
// within each round, so that a change in the machine's load while the loop
// is measured falls on both sides alike; `between` runs after each round, untimed.
void BestOfTurns(int rounds, const auto& ours, const auto& theirs, const auto& between, double* oursBest,
                 double* theirsBest) {
    *oursBest = *theirsBest = 1e30;
    for (int i = 0; i < rounds; ++i) {
        double start = ThreadMs();
        ours();
        *oursBest = std::min(*oursBest, ThreadMs() - start);
        start = ThreadMs();
        theirs();
        *theirsBest = std::min(*theirsBest, ThreadMs() - start);
        between();
    }
}

// LuaJIT's best time of five runs of a chunk (ms), or a negative number when
// it cannot be run. The chunk's text goes through a file: no shell quoting.
double LuaJitBest(const char* chunk, int32_t count) {
    char path[] = "/tmp/bench_vm_loops_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    {
        std::ofstream file(path);
        file << "local f = assert(loadstring(" << "[==[" << chunk << "]==]))\n"
             << "local n = tonumber(arg[1]) local best = 1e30\n"
             << "for r = 1, 5 do local t = os.clock() f(n) local ms = (os.clock() - t) * 1000 "
             << "if ms < best then best = ms end end\n"
             << "io.write(string.format('%.3f', best))\n";
    }
    const std::string command = "luajit -joff " + std::string(path) + " " + std::to_string(count) + " 2>/dev/null";
    double best = -1;
    if (FILE* child = popen(command.c_str(), "r")) {
        if (std::fscanf(child, "%lf", &best) != 1) best = -1;
        if (pclose(child) != 0) best = -1;
    }
    std::remove(path);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // "--scale D" divides every count by D (for profiling under callgrind);
    // "--only TEXT" runs the loops whose name holds TEXT; "--rounds R" times
    // each loop R times on each side (the best counts).
    int32_t scale = 1;
    int rounds = 9;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--scale") scale = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--only") only = argv[i + 1];
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    InitKSLFunctions();  // the built-ins the map and call loops use
    g_ErrorWatchEvaluating = true;  // an error returns instead of ending the program
    g_CoreSeam.pumpMessages.Set([] { return true; });   // no window here: the loop's message pump has nothing to serve
    vmtest::UseStrings(g_StringBlock, {"", "x"});
    // The script reads its argument through the game's own argument0 row.
    if (BuiltinVariable_Find("argument0") < 0) builtinvar::RegisterArguments();
    const std::string arg0 = "pushb id:" + std::to_string(BuiltinVariable_Find("argument0"));

    // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), script 0.
    {
        auto unit = std::make_unique<CCode>(-1, 0);
        const std::vector<uint8_t> code = vmtest::Assemble(
            arg0 + "\npop.v.v 0\npush.v 0\npushi 2\nconv.i.v\nset.v.v lt\nbf recurse\npush.v 0\nret.v\n"
                   "recurse:\npush.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall script:0 1\n"
                   "push.v 0\npushi 2\nconv.i.v\nsub.v.v\ncall script:0 1\nadd.v.v\nret.v\n");
        unit->bytecode = new VMBuffer(code.data(), static_cast<uint32_t>(code.size()), 1, 1);
        g_Scripts.push_back(std::move(unit));
    }
    // f(x) = x + 1, script 1; get(k) = self.x + k, script 2 (a method of the instance);
    // g(a) = { x = a; return x + 1 }, script 3 (a statement before the return).
    for (const std::string& text : {arg0 + "\npushi 1\nconv.i.v\nadd.v.v\nret.v\n",
                                    "push.v self 0\n" + arg0 + "\nadd.v.v\nret.v\n",
                                    arg0 + "\npop.v.v 0\npush.v 0\npushi 1\nconv.i.v\nadd.v.v\nret.v\n"}) {
        auto unit = std::make_unique<CCode>(-1, 0);
        const std::vector<uint8_t> code = vmtest::Assemble(text);
        unit->bytecode = new VMBuffer(code.data(), static_cast<uint32_t>(code.size()), 1, 1);
        g_Scripts.push_back(std::move(unit));
    }
    for (size_t i = 0; i < g_Scripts.size(); ++i) vm::VM_PlaceScript(static_cast<int32_t>(i), g_Scripts[i].get());
    // The global object and one instance: self of every loop.
    g_GlobalVariableCount = 8;
    g_InstanceVariableCount = 8;
    GlobalObject_Create();
    CInstance* self = new CInstance(0, 0, 100001, -1, false);
    // The head and tail of a loop over local 1 from 0 to the count (local 2), around a body.
    auto counted = [](const std::string& before, const std::string& body, const std::string& after) {
        return before + "pushi 0\nconv.i.v\npop.v.v 1\npush.i %N%\nconv.i.v\npop.v.v 2\n"
                        "top:\npush.v 1\npush.v 2\nset.v.v lt\nbf done\n" +
               body + "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\n" + after;
    };
    const std::string zeroSum = "pushi 0\nconv.i.v\npop.v.v 0\n";

    const Loop loops[] = {
        {"integer sum",
         "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\npush.i %N%\nconv.i.v\npop.v.v 2\n"
         "top:\npush.v 1\npush.v 2\nset.v.v lt\nbf done\n"
         "push.v 0\npush.v 1\nadd.v.v\npop.v.v 0\npush.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
         "done:\npush.v 0\nret.v\n",
         "local n = ... local s = 0 for i = 0, n - 1 do s = s + i end return s", 5000000},
        {"real arithmetic",
         "push.d 1\nconv.d.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\npush.i %N%\nconv.i.v\npop.v.v 2\n"
         "top:\npush.v 1\npush.v 2\nset.v.v lt\nbf done\n"
         "push.v 0\npush.d 1.0000001\nconv.d.v\nmul.v.v\npush.d 0.5\nconv.d.v\nadd.v.v\n"
         "push.d 1.5\nconv.d.v\ndiv.v.v\npop.v.v 0\n"
         "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
         "done:\npush.v 0\nret.v\n",
         "local n = ... local x = 1.0 for i = 0, n - 1 do x = (x * 1.0000001 + 0.5) / 1.5 end return x", 5000000},
        {"string concatenation",
         "push.s 0\nconv.s.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\npush.i %N%\nconv.i.v\npop.v.v 2\n"
         "top:\npush.v 1\npush.v 2\nset.v.v lt\nbf done\n"
         "push.v 0\npush.s 1\nconv.s.v\nadd.v.v\npop.v.v 0\n"
         "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
         "done:\npush.v 0\nret.v\n",
         "local n = ... local s = '' for i = 0, n - 1 do s = s .. 'x' end return #s", 100000},
        {"array fill",
         "pushi 0\nconv.i.v\npop.v.v 1\npush.i %N%\nconv.i.v\npop.v.v 2\n"
         "top:\npush.v 1\npush.v 2\nset.v.v lt\nbf done\n"
         "push.v 1\npush.v 1\nconv.v.i\npop.v.v local 0 idx\n"
         "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
         "done:\npush.v 1\nret.v\n",
         "local n = ... local t = {} for i = 0, n - 1 do t[i + 1] = i end return #t", 1000000},
        {"recursive call", "push.i %N%\nconv.i.v\ncall script:0 1\nret.v\n",
         "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(...)", 25},
        {"global variable",
         counted("pushi 0\nconv.i.v\npop.v.v global 0\n",
                 "push.v global 0\npush.v 1\nadd.v.v\npop.v.v global 0\n", "pushg 0\nret.v\n"),
         "local n = ... bench_g = 0 for i = 0, n - 1 do bench_g = bench_g + i end return bench_g", 2000000},
        {"instance variable",
         counted("pushi 0\nconv.i.v\npop.v.v self 0\n",
                 "push.v self 0\npush.v 1\nadd.v.v\npop.v.v self 0\n", "push.v self 0\nret.v\n"),
         "local n = ... local o = {x = 0} for i = 0, n - 1 do o.x = o.x + i end return o.x", 2000000},
        // The general shapes: two variables together, not a variable and a local.
        {"global + global",
         counted("pushi 0\nconv.i.v\npop.v.v global 0\npush.d 0.5\nconv.d.v\npop.v.v global 1\n",
                 "push.v global 0\npush.v global 1\nadd.v.v\npop.v.v global 0\n", "pushg 0\nret.v\n"),
         "local n = ... bench_g1 = 0 bench_g2 = 0.5 for i = 0, n - 1 do bench_g1 = bench_g1 + bench_g2 end "
         "return bench_g1", 2000000},
        {"instance + instance",
         counted("pushi 0\nconv.i.v\npop.v.v self 0\npush.d 0.5\nconv.d.v\npop.v.v self 1\n",
                 "push.v self 0\npush.v self 1\nadd.v.v\npop.v.v self 0\n", "push.v self 0\nret.v\n"),
         "local n = ... local o = {x = 0, y = 0.5} for i = 0, n - 1 do o.x = o.x + o.y end return o.x", 2000000},
        {"map, number keys",
         counted(zeroSum + "call ds_map_create 0\npop.v.v 3\n",
                 "push.v 1\npush.v 1\npush.v 3\ncall ds_map_set 3\npopz.v\n"
                 "push.v 0\npush.v 1\npush.v 3\ncall ds_map_find_value 2\nadd.v.v\npop.v.v 0\n",
                 "push.v 3\ncall ds_map_destroy 1\npopz.v\npush.v 0\nret.v\n"),
         "local n = ... local t, s = {}, 0 for i = 0, n - 1 do t[i] = i s = s + t[i] end return s", 500000},
        // Sparse whole-number keys (i * 7919 mod 1000003: no two alike, in no order).
        {"map, sparse keys, mod",
         counted(zeroSum + "call ds_map_create 0\npop.v.v 3\n",
                 "push.v 1\npush.i 7919\nconv.i.v\nmul.v.v\npush.i 1000003\nconv.i.v\nmod.v.v\npop.v.v 4\n"
                 "push.v 1\npush.v 4\npush.v 3\ncall ds_map_set 3\npopz.v\n"
                 "push.v 0\npush.v 4\npush.v 3\ncall ds_map_find_value 2\nadd.v.v\npop.v.v 0\n",
                 "push.v 3\ncall ds_map_destroy 1\npopz.v\npush.v 0\nret.v\n"),
         "local n = ... local t, s = {}, 0 for i = 0, n - 1 do local k = (i * 7919) % 1000003 t[k] = i "
         "s = s + t[k] end return s", 500000},
        // 1,024 sparse keys set and found over and over ((i mod 1024) * 4099:
        // whole numbers past the dense part's reach, half of them past 2^21,
        // which share their low bits modulo a table's size of a power of two).
        {"map, sparse keys, 4099",
         counted(zeroSum + "call ds_map_create 0\npop.v.v 3\n",
                 "push.v 1\npush.i 1024\nconv.i.v\nmod.v.v\npush.i 4099\nconv.i.v\nmul.v.v\npop.v.v 4\n"
                 "push.v 1\npush.v 4\npush.v 3\ncall ds_map_set 3\npopz.v\n"
                 "push.v 0\npush.v 4\npush.v 3\ncall ds_map_find_value 2\nadd.v.v\npop.v.v 0\n",
                 "push.v 3\ncall ds_map_destroy 1\npopz.v\npush.v 0\nret.v\n"),
         "local n = ... local t, s = {}, 0 for i = 0, n - 1 do local k = (i % 1024) * 4099 t[k] = i "
         "s = s + t[k] end return s", 1000000},
        {"mod of reals",
         counted(zeroSum, "push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 0\n",
                 "push.v 0\nret.v\n"),
         "local n = ... local s = 0 for i = 0, n - 1 do s = s + i % 7.5 end return s", 2000000},
        // The divisor a local (checked each round), the counter real and falling
        // through negative values by 0.5 (Lua's % agrees with mod while both
        // operands are negative), and div (Lua: floor of the quotient).
        {"mod by a local",
         counted(zeroSum + "push.d 7.5\nconv.d.v\npop.v.v 3\n",
                 "push.v 0\npush.v 1\npush.v 3\nmod.v.v\nadd.v.v\npop.v.v 0\n", "push.v 0\nret.v\n"),
         "local n = ... local m = 7.5 local s = 0 for i = 0, n - 1 do s = s + i % m end return s", 2000000},
        {"mod, negative, by -0.5",
         zeroSum + "pushi 0\nconv.i.v\npop.v.v 1\npush.i %N%\nconv.i.v\npush.d -0.5\nconv.d.v\nmul.v.v\npop.v.v 2\n"
                   "top:\npush.v 1\npush.v 2\nset.v.v gt\nbf done\n"
                   "push.v 0\npush.v 1\npush.d -2.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 0\n"
                   "push.v 1\npush.d 0.5\nconv.d.v\nsub.v.v\npop.v.v 1\nb top\ndone:\npush.v 0\nret.v\n",
         "local n = ... local s = 0 for i = 0, -(n - 1) * 0.5, -0.5 do s = s + i % -2.5 end return s", 2000000},
        {"x = x + dx * speed",
         counted("pushi 0\nconv.i.v\npop.v.v 0\npush.d 0.5\nconv.d.v\npop.v.v 3\npush.d 1.5\nconv.d.v\npop.v.v 4\n",
                 "push.v 0\npush.v 3\npush.v 4\nmul.v.v\nadd.v.v\npop.v.v 0\n", "push.v 0\nret.v\n"),
         "local n = ... local x, dx, speed = 0, 0.5, 1.5 for i = 0, n - 1 do x = x + dx * speed end return x", 5000000},
        {"div of reals",
         counted(zeroSum, "push.v 0\npush.v 1\npush.i 7\nconv.i.v\nrem.v.v\nadd.v.v\npop.v.v 0\n", "push.v 0\nret.v\n"),
         "local n = ... local floor = math.floor local s = 0 for i = 0, n - 1 do s = s + floor(i / 7) end return s",
         2000000},
        {"script call",
         counted(zeroSum, "push.v 0\npush.v 1\ncall script:1 1\nadd.v.v\npop.v.v 0\n", "push.v 0\nret.v\n"),
         "local n = ... local function f(x) return x + 1 end local s = 0 "
         "for i = 0, n - 1 do s = s + f(i) end return s", 1000000},
        {"script call, statement first",
         counted(zeroSum, "push.v 0\npush.v 1\ncall script:3 1\nadd.v.v\npop.v.v 0\n", "push.v 0\nret.v\n"),
         "local n = ... local function f(a) local x = a return x + 1 end local s = 0 "
         "for i = 0, n - 1 do s = s + f(i) end return s", 1000000},
        {"method call",
         counted(zeroSum + "pushi 1\nconv.i.v\npop.v.v self 0\n",
                 "push.v 0\npush.v 1\ncall script:2 1\nadd.v.v\npop.v.v 0\n", "push.v 0\nret.v\n"),
         "local n = ... local o = {x = 1} function o:get(k) return self.x + k end local s = 0 "
         "for i = 0, n - 1 do s = s + o:get(i) end return s", 1000000},
        {"built-in call",
         counted(zeroSum, "push.v 0\npush.v 1\ncall abs 1\nadd.v.v\npop.v.v 0\n", "push.v 0\nret.v\n"),
         "local n = ... local abs = math.abs local s = 0 for i = 0, n - 1 do s = s + abs(i) end return s", 2000000},
    };

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::printf("%-22s %12s %12s %8s %14s %8s\n", "loop", "ours (ms)", "lua (ms)", "ratio", "luajit -joff", "ratio");
    for (const Loop& loop : loops) {
        if (!only.empty() && std::string(loop.name).find(only) == std::string::npos) continue;
        const int32_t count = loop.count == 25 ? loop.count : loop.count / scale;
        const std::vector<uint8_t> code = vmtest::Assemble(WithCount(loop.bytecode, count));
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 5, 0);
        TypedValue result;
        TypedValue_Reset(result);
        bool ok = true;
        if (luaL_loadstring(L, loop.lua) != LUA_OK) {
            std::printf("%-22s lua: %s\n", loop.name, lua_tostring(L, -1));
            return 1;
        }
        const int chunk = lua_gettop(L);
        double luaResult = 0;
        double ours = 0, theirs = 0;
        BestOfTurns(
            rounds,
            [&] {
                TypedValue_Free(result);
                ok = vm::VM_ExecBuffer(&buffer, self, self, &result, 0, nullptr) && ok;
            },
            [&] {
                lua_pushvalue(L, chunk);
                lua_pushinteger(L, count);
                lua_call(L, 1, 1);
                luaResult = lua_tonumber(L, -1);
                lua_pop(L, 1);
            },
            // The round's garbage (a map loop's table) collected outside the
            // time: no round of Lua's pays for another's (its collector would
            // otherwise walk and free it in a later round, at a varying cost).
            [&] { lua_gc(L, LUA_GCCOLLECT, 0); },
            &ours, &theirs);
        if (!ok) {
            std::printf("%-22s failed: %s\n", loop.name, vm::VM_LastError().c_str());
            lua_pop(L, 1);
            continue;
        }
        lua_pop(L, 1);
        const double ourResult = result.Kind() == VALUE_STRING
                                     ? static_cast<double>(std::string(TypedValue_StringText(result)).size())
                                     : result.real;
        const double jit = LuaJitBest(loop.lua, count);
        char jitText[2][32] = {"-", "-"};
        if (jit >= 0) {
            std::snprintf(jitText[0], sizeof jitText[0], "%.2f", jit);
            std::snprintf(jitText[1], sizeof jitText[1], "%.2f", ours / jit);
        }
        std::printf("%-22s %12.2f %12.2f %8.2f %14s %8s   (results %.6g / %.6g)\n", loop.name, ours, theirs,
                    ours / theirs, jitText[0], jitText[1], ourResult, luaResult);
        TypedValue_Free(result);
    }
    lua_close(L);
    delete self;
    GlobalObject_Free();
    for (auto& s : g_Scripts) delete s->bytecode;
    return 0;
}
