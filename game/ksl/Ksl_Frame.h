// The frame every compiled function with code keeps while it runs, and the result slot it owns.
//
//   constinit ksl::Code kCreate{"ksl_Object_obj_x_Create_0"};
//
//   void Create(CInstance* self, CInstance* other) {
//       ksl::Frame f(kCreate, self, other);
//       f.Line(3);
//       ksl::Value width = f.Call(ksl::Fn::display_get_width);
//       ...
//   }
//
// The function's name is written once, in its Code: the frame and the binding that puts the
// function in the script table both read it from there, so that the two cannot disagree. The name
// is the text error reports show, written out whole so that a report can be found in the code.
//
// The frame pushes a StackTraceRecord onto the runner's chain on entry and takes it off on exit; an
// error report lists the chain innermost first, each with the line that was running. Every call
// the function makes (a built-in, an extension function, a script) answers into the function's
// own result slot; the answer is copied out and the slot emptied again before the call returns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/Error.h"
#include "core/Profiler.h"
#include "game/ksl/Ksl_Names.h"
#include "game/ksl/Ksl_Value.h"

class CInstance;

namespace ksl {

// A compiled script: self, other, result, argument count, arguments.
using ScriptFn = void (*)(CInstance* self, CInstance* other, TypedValue* result, int32_t argumentCount,
                          TypedValue** arguments);

// One value with static storage per compiled function: undefined except while a call the function
// made is handing its answer back. Whatever it still holds is released at process exit.
class ResultSlot {
public:
    constexpr ResultSlot() : value{} { value.i64 = 0, value.flags = 0, value.kind = VALUE_UNDEFINED; }
    ~ResultSlot() { TypedValue_Free(value); }
    ResultSlot(const ResultSlot&) = delete;
    ResultSlot& operator=(const ResultSlot&) = delete;
    // Takes the answer out and leaves the slot undefined with zero flags.
    Value Take();

    TypedValue value;
};

// A compiled function: its frame name and its result slot, one of each per function (a function
// template that serves several rows picks the Code of its row).
struct Code {
    // Not explicit, so that a table of handlers can list its Codes as their names.
    constexpr Code(const char* frameName) : name(frameName) {}
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    const char* const name;
    // Scratch of the running function, not part of what the Code says.
    mutable ResultSlot slot;
    // The code index of the function's row, found by name the first time a profiled frame runs it
    // (-2: not looked up yet).
    mutable int32_t codeIndex = -2;
};

class Frame {
public:
    Frame(const Code& code, CInstance* self, CInstance* other);
    // A Code made on the spot would take its slot away at the end of the statement.
    Frame(const Code&& code, CInstance* self, CInstance* other) = delete;
    ~Frame() {
        Profiler_CloseCode(profiled_);
        StackTrace_Restore(&record_);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The source line of the statement about to run.
    void Line(int32_t line) { record_.line = line; }

    // A built-in or extension function of the name table. A function the runner does not have is
    // logged once on the debug console and answers undefined.
    Value Call(Fn function, std::initializer_list<Value> arguments = {});
    Value Call(Fn function, std::span<const Value> arguments);
    // A compiled script, with this frame's self and other.
    Value Call(ScriptFn script, std::initializer_list<Value> arguments = {});

    // Built-in variables of self (index: an array element such as alarm[0], or none).
    Value Get(V variable, int32_t index = ARRAY_INDEX_NO_INDEX);
    void Set(V variable, const Value& value, int32_t index = ARRAY_INDEX_NO_INDEX);

    // The game's own variables: a global, or an instance variable of self.
    TypedValue& Global(G slot);
    TypedValue& Self(I slot);

    CInstance* self;
    CInstance* other;

private:
    StackTraceRecord record_;
    ResultSlot& slot_;
    ProfileMark profiled_;  // the function's code section while the frame is profiled
};

// A global slot outside any frame (tests, tools).
TypedValue& GlobalSlot(G slot);

// Creates an instance of an object at (x, y): its id, or -1.
int32_t InstanceCreate(double x, double y, int32_t object);

// A script's argument i as a value (undefined past the count).
Value Argument(int32_t argumentCount, TypedValue** arguments, int32_t i);

}  // namespace ksl
