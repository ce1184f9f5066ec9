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
struct TextBuffer;
struct TypedValue;

// The remote debugger, one object: the network layer's link serves it, above every layer that
// reaches it. The interpreter serves it every so often while long code holds the frame and waits in
// its pause loop at a breakpoint; a modal dialog hands the serving to a thread of its own while it
// holds the main thread; the consoles copy their lines to it.
class IRemoteDebugger {
public:
    virtual ~IRemoteDebugger() = default;
    virtual void Poll() = 0;
    virtual void PausedLoop() = 0;
    virtual void ServeFromThread(bool on) = 0;
    virtual void CaptureConsole(const char* text) = 0;
};

struct CoreSeam {
    // The main window's message pump (app), the one every waiting loop spins (the core's sleep, the
    // frame, waiting built-ins); false once the window was asked to close. None: no window, false.
    Hook<bool()> pumpMessages{"PumpMessages", false, false};
    // Runs a code unit that holds bytecode (the interpreter).
    Hook<bool(CInstance*, CInstance*, CCode*, TypedValue*)> executeBytecode{"VM_ExecScript"};
    // Binds a new unit of a game that carries bytecode to its CODE entry (its
    // bytecode, name and counts): app's reader of CODE.
    Hook<void(CCode*)> bindBytecode{"Code_BindBytecode"};
    // The index of the game script (asset) or of the extension function
    // (world) with a name, or -1.
    Hook<int32_t(const char* name)> findScript{"Script_Find", -1, false};
    Hook<int32_t(const char* name)> findExtensionFunction{"Extension_FindFunction", -1, false};
    // Where an error report is shown to the user, the one thing a report needs above the core (app):
    // the error dialog where one can be shown now, the input held forgotten, the main window closed
    // after a fatal error. True when the user chose Abort. None: no window, no dialog (false).
    Hook<bool(const char* text, bool fatal)> showReport{"Error_ShowReport", false, false};
    // The frames per second that fades and skeleton animations count in: the game-speed rate with
    // the newer layout, else the running room's speed (the world's); 30 without a room. Unset: 30.
    Hook<int32_t()> frameRate{"FrameRate", 30, false};
    // The script object model (the interpreter's, above the core) converts object values: to a
    // primitive with no preferred type (0, or a non-zero code), and to text (its "toString" result).
    // None installed: objects have no primitive and print nothing.
    Hook<int(TypedValue& result, const TypedValue& object)> objectToPrimitive{"JS_ToPrimitive", 2, false};
    Hook<void(TextBuffer& buffer, QBObjectBase* object)> objectText{"JS_ToStdString", false};
    // The remote debugger (the network layer's); null: none.
    IRemoteDebugger* debugger = nullptr;
};
extern CoreSeam g_CoreSeam;
