// The timeline_* rows of the "Resource.." group.
#include "world/Function_Resource.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "world/Timeline_Class.h"
#include "world/Timeline_Main.h"

namespace {

// Null when argument 0 names no timeline; the handlers that use it test for that.
CTimeLine* TimelineArg(TypedValue* args) { return TimeLine_Data(QBGetInt32(args, 0)); }

BUILTIN_DEFINITION(timeline_exists) { Builtin_SetReal(result, TimeLine_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0); }

BUILTIN_DEFINITION(timeline_get_name) {
    // The old value is released before the name replaces it.
    TypedValue_Free(result);
    TypedValue_SetString(result, TimeLine_Name(QBGetInt32(args, 0)));
}

BUILTIN_DEFINITION(timeline_add) { Builtin_SetReal(result, TimeLine_Add()); }

BUILTIN_DEFINITION(timeline_delete) {
    const int32_t index = QBGetInt32(args, 0);
    // A missing timeline is reported and answers 0. A delete that fails on an existing one also
    // answers 0, but with no message from here.
    if (!TimeLine_Exists(index)) {
        Error_Report("Trying to delete non-existing timeline.", false);
        return Builtin_SetReal(result, 0);
    }
    Builtin_SetReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(timeline_moment_clear) {
    if (CTimeLine* t = TimelineArg(args)) t->DeleteMoment(QBGetInt32(args, 1));
}

BUILTIN_DEFINITION(timeline_clear) {
    if (CTimeLine* t = TimelineArg(args)) t->Clear();
}

BUILTIN_DEFINITION(timeline_size) {
    const CTimeLine* t = TimelineArg(args);
    // An existing but empty timeline answers 0, so -1 tells a script that the timeline itself is
    // missing.
    Builtin_SetReal(result, t != nullptr ? t->GetCount() : -1);
}

// An empty timeline's last moment is at time 0.
BUILTIN_DEFINITION(timeline_max_moment) {
    const CTimeLine* t = TimelineArg(args);
    // Takes the moment at the last position, so it gives the latest time only while the moments
    // are kept in time order. With three moments it reads position 2; with none it asks for
    // position -1.
    Builtin_SetReal(result, t != nullptr ? t->GetTime(t->GetCount() - 1) : -1);
}

// Its arguments are ignored and no timeline changes; the call leaves just a console line.
BUILTIN_DEFINITION(timeline_moment_add) { dbg_csol->Output("timeline_moment_add :: deprecated function\n"); }

// A time that already has a moment gets the new script in place of a second moment.
BUILTIN_DEFINITION(timeline_moment_add_script) {
    CTimeLine* t = TimelineArg(args);
    if (t == nullptr) return;
    const int32_t time = QBGetInt32(args, 1), script = QBGetInt32(args, 2);
    // A negative position means that no moment has this time. If time 30 already runs script 4,
    // adding script 7 at 30 leaves one moment there, now with script 7.
    if (t->FindMoment(time) < 0) t->InsertMomentScript(time, script);
    else t->SetMomentScript(time, script);
}

}  // namespace

// timeline_name and timeline_get_name share one handler, so they cannot drift apart. The
// deprecated row still takes three arguments, so that existing calls with three keep their form.
void InitTimelineFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"timeline_name", F_timeline_get_name, 1, 0, READS_ONLY},
        {"timeline_exists", F_timeline_exists, 1, 0, READS_ONLY},
        {"timeline_get_name", F_timeline_get_name, 1, 0, READS_ONLY},
        {"timeline_add", F_timeline_add, 0, 1},
        {"timeline_delete", F_timeline_delete, 1, 1},
        {"timeline_moment_clear", F_timeline_moment_clear, 2, 1},
        {"timeline_clear", F_timeline_clear, 1, 1},
        {"timeline_moment_add", F_timeline_moment_add, 3, 1},
        {"timeline_moment_add_script", F_timeline_moment_add_script, 3, 1},
        {"timeline_size", F_timeline_size, 1, 1, READS_ONLY},
        {"timeline_max_moment", F_timeline_max_moment, 1, 1, READS_ONLY},
    };
    Function_AddTable(kRows);
}
