// What the core reaches above itself, in one table the program fills once at
// start-up (App_InstallSeams; tests that run such a path install it too).
// Until a slot is filled, a call writes "Hook not registered" once and answers
// its default; a slot whose missing layer simply means "none" (no scripts, no
// names, no dialog) answers its default without a line.
#pragma once

#include <cstdint>

#include "core/Hook.h"

class CInstance;
class CCode;
class QBObjectBase;
struct ErrorCodePosition;
struct TextBuffer;
struct TypedValue;

// A frame of running code: its code name and current line (below 0: none known).
struct CodeFrame {
    const char* name;
    int32_t line;
};

// The remote debugger, one object: the network layer's link serves it, above every layer that
// reaches it. The interpreter serves it every so often while long code holds the frame and waits in
// its pause loop at a breakpoint; a modal dialog hands the serving to a thread of its own while it
// holds the main thread; the consoles copy their lines to it.
class IRemoteDebugger {
public:
    virtual ~IRemoteDebugger() = default;
    virtual void Poll() = 0;
    virtual void PausedLoop() = 0;
    // The thread of its own serves what game state answers; what reaches the graphics device or the
    // window is the game's thread's alone. A dialog that waits in a loop of its own on the game's
    // thread starts the thread with ServeFromThreadAndLoop and calls ServeFromWaitLoop from that
    // loop, where such commands are then served; while any other dialog is up they answer as
    // failed (pixels as none), and the window is shown once the dialog has closed.
    virtual void ServeFromThread(bool on) = 0;
    virtual void ServeFromThreadAndLoop(bool on) { ServeFromThread(on); }
    virtual void ServeFromWaitLoop() {}
    virtual void CaptureConsole(const char* text) = 0;
    // Calls `visit` with every value the link keeps between requests (the arrays it handed out
    // handles for, which the debugger may open later): the collector marks through them, so nothing
    // they hold is freed while the debugger can still ask for it. A link that keeps nothing: none.
    virtual void EachHeldValue(void (*visit)(const TypedValue& value, void* context), void* context) {
        (void)visit;
        (void)context;
    }
};

// The interpreter's side of the code units that hold bytecode, one object: the units are the
// core's (every layer runs them), their bytecode is read, checked and run by the interpreter above.
class IBytecodeUnits {
public:
    virtual ~IBytecodeUnits() = default;
    // Binds a new unit to the CODE entry of its code id: its bytecode, name and counts.
    virtual void Bind(CCode& unit) = 0;
    // Runs a unit that holds bytecode; false when it failed.
    virtual bool Run(CInstance* self, CInstance* other, CCode& unit, TypedValue* result) = 0;
    // Runs game script `index` from its CODE entry with `count` arguments (copied; the caller keeps
    // its own), as a script call of the interpreter runs it: the one way every runner part that
    // hands over a script by index reaches a game of bytecode. False when the script has no
    // bytecode to run (it then runs nothing); a run that fails has reported its error and is true.
    virtual bool RunScript(int32_t index, CInstance* self, CInstance* other, int32_t count, TypedValue* arguments,
                           TypedValue* result) = 0;
    // The unit the interpreter is running now and where, for a report made by whatever that code
    // called (a built-in, the runner's own paths): true while a run is under way, `position` then
    // naming the unit (its name null when the run has none). What it points to stays valid until
    // the next call.
    virtual bool RunningPosition(ErrorCodePosition& position) = 0;
    // The frames of the code the interpreter is running, for the allocation log: innermost first,
    // over every run under way (a built-in that runs code nests a run inside its caller's), each
    // frame's code name and current line. Writes at most `most` of them into `frames` and answers
    // how many it wrote: 0 while no run is under way. The names stay valid while their code runs.
    virtual int32_t RunningFrames(CodeFrame* frames, int32_t most) = 0;
};

// The script object model's conversions of an object value, one object: the interpreter's object
// model serves them, above the core, whose number and text conversions meet objects too.
class IScriptObjectModel {
public:
    virtual ~IScriptObjectModel() = default;
    // To a primitive with no preferred type: 0, else 1 (none) or 2 (an exception is pending).
    virtual int ToPrimitive(TypedValue& result, const TypedValue& object) = 0;
    // Appends the object's text (its "toString" result); nothing when that fails.
    virtual void AppendText(TextBuffer& buffer, QBObjectBase* object) = 0;
};

struct CoreSeam {
    // The main window's message pump (app), the one every waiting loop spins (the core's sleep, the
    // frame, waiting built-ins); false once the window was asked to close. None: no window, false.
    Hook<bool()> pumpMessages{"PumpMessages", false, false};
    // The interpreter binds and runs the code units of a game that carries bytecode; null: none
    // (a unit binds nothing, and one that holds bytecode runs nothing and fails).
    IBytecodeUnits* bytecode = nullptr;
    // Where an error report is shown to the user, the one thing a report needs above the core (app):
    // the error dialog where one can be shown now, the input held forgotten, the main window closed
    // after a fatal error. True when the user chose Abort. None: no window, no dialog (false).
    Hook<bool(const char* text, bool fatal)> showReport{"Error_ShowReport", false, false};
    // The frames per second that fades and skeleton animations count in: the game-speed rate with
    // the newer layout, else the running room's speed (the world's); 30 without a room. Unset: 30.
    Hook<int32_t()> frameRate{"FrameRate", 30, false};
    // The script object model (the interpreter's): the core's value conversions hand it object
    // values. Null: objects have no primitive and print nothing.
    IScriptObjectModel* objectModel = nullptr;
    // The remote debugger (the network layer's); null: none.
    IRemoteDebugger* debugger = nullptr;
};
extern CoreSeam g_CoreSeam;
