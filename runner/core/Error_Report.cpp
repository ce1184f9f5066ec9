#include "core/Error_Report.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/Core_Seams.h"
#include "core/Event_Text.h"
#include "core/Event_Types.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Report_Names.h"
#include "core/TypedValue.h"


int32_t g_PendingRoom = -1;
int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = -1;
int32_t g_EventAction = 0;
bool g_AllErrorsFatal = false;
bool g_ErrorOccurred = false;
RefString* g_ErrorLast = nullptr;
const ErrorCodePosition* g_ErrorCodePosition = nullptr;

std::string* g_ErrorReportsCollected = nullptr;

bool g_ErrorFatalLatch = false;
const char* g_ErrorShaderName = nullptr;
bool g_ErrorShaderIsFragment = false;

namespace {

constexpr int kReportLimit = 32767;
constexpr int kRuleLength = 92;

const char* OrUndefined(const char* name) { return name != nullptr ? name : "<undefined>"; }

// Appends text of any length (Output cuts what it formats at its scratch size).
void Append(TErrStreamConsole& out, const char* text) {
    size_t len = std::strlen(text);
    for (size_t at = 0; at < len; at += 8192) {
        int piece = static_cast<int>(len - at < 8192 ? len - at : 8192);
        out.Output("%.*s", piece, text + at);
    }
}

void Rule(TErrStreamConsole& out, char c) {
    char line[kRuleLength + 2];
    std::memset(line, c, kRuleLength);
    line[kRuleLength] = '\n';
    line[kRuleLength + 1] = '\0';
    out.Output("%s", line);
}

// The decimal number at the end of a name such as "ksl_Object_Player_Step_0_3".
int TrailingNumber(const char* name) {
    const char* end = name + std::strlen(name);
    const char* digits = end;
    while (digits > name && std::isdigit(static_cast<unsigned char>(digits[-1]))) --digits;
    long long v = 0;
    for (const char* p = digits; p < end && v < 1000000000; ++p) v = v * 10 + (*p - '0');
    return static_cast<int>(v);
}

// The code unit running now, for a report that its own error path did not publish (a built-in's,
// the runner's): the interpreter's unit and position while it runs; otherwise compiled code's
// innermost function, whose record is the innermost named one (compiled code pushes no record for
// the built-ins it calls; the interpreter's records, which name them, stand under its run's).
// Compiled code has no line table: only its name is known.
bool RunningCode(ErrorCodePosition& position) {
    if (g_CoreSeam.bytecode != nullptr && g_CoreSeam.bytecode->RunningPosition(position))
        return position.name != nullptr;
    // An interpreter run whose position is not to be had: its records name built-ins, not code.
    if (g_BuiltinRun != nullptr) return false;
    for (const StackTraceRecord* r = g_StackTraceHead; r != nullptr; r = r->previous) {
        if (r->name == nullptr) continue;
        position = ErrorCodePosition{r->name, r->line, nullptr, false};
        return true;
    }
    return false;
}

}  // namespace

void Error_Report(const char* message, bool fatal) {
    if (message == nullptr) message = "";
    if (g_ErrorReportsCollected != nullptr) {
        g_ErrorReportsCollected->append(message).push_back('\n');
        return;
    }
    const char* start = fatal ? "FATAL " : "";

    ErrorCodePosition position{nullptr, -1, nullptr, false};
    bool codeRunning = g_ErrorCodePosition != nullptr;
    if (codeRunning)
        position = *g_ErrorCodePosition;
    else
        codeRunning = RunningCode(position);
    int action = g_EventAction + 1;
    // With debug information the name is the one the line table gives, and the "#line" markers of
    // object event code name it after the action. Without, only the unit's own name is known, whose
    // trailing number is its event's (Create_0, Draw_73), not an action's.
    if (codeRunning && position.hasDebugInfo && position.name != nullptr &&
        std::strncmp(position.name, "ksl_Object_", 11) == 0) {
        action = TrailingNumber(position.name);
    }

    TErrStreamConsole chain;
    Rule(chain, '-');
    for (StackTraceRecord* r = g_StackTraceHead; r != nullptr; r = r->previous) {
        if (r->name == nullptr) continue;  // a run's record while none of its built-ins runs
        const char* name = r->name;
        if (r->line < 0) {
            chain.Output("called from - %s\n", name);
        } else {
            chain.Output("called from - %s (line %d)\n", name, r->line);
        }
    }

    static char header[kReportLimit + 1];
    if (g_EventType == -1) {
        const char* shaderStart = g_ErrorShaderIsFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                          : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        std::snprintf(header, sizeof header, "%s%s\n\n\n%s\n", shaderStart, OrUndefined(g_ErrorShaderName), message);
    } else if (g_EventType == EV_TIMELINE_MOMENT) {
        const char* timeline = g_TimelineReportNames.Get(g_EventObject);
        std::snprintf(header, sizeof header, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      start, action, g_EventNumber, OrUndefined(timeline), message);
    } else {
        const char* event = EventDescription(g_EventType, g_EventNumber);
        const char* object = g_ObjectReportNames.Get(g_EventObject);
        std::snprintf(header, sizeof header, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", start,
                      action, OrUndefined(event), OrUndefined(object), message);
    }

    TErrStreamConsole report;
    Rule(report, '#');
    Append(report, header);
    report.Output("\n");
    if (codeRunning) {
        const char* name = position.name != nullptr ? position.name : "";
        if (position.hasDebugInfo) {
            report.Output(" at %s (line %d) - %s\n", name, position.line,
                          position.sourceLine != nullptr ? position.sourceLine : "<unknown source line>");
        } else {
            report.Output("at %s\n", name);
        }
    }
    Rule(report, '#');
    Append(report, chain.text);
    if (std::strlen(report.text) > static_cast<size_t>(kReportLimit)) report.text[kReportLimit] = '\0';

    if (!g_ErrorFatalLatch) Error_Show(report.text, fatal);
}

void Error_Show(const char* text, bool fatal) {
    if (g_ErrorFatalLatch) return;
    if (text == nullptr) text = "";
    if (g_AllErrorsFatal) fatal = true;
    // The program shows it (the dialog needs the window layer; without it the
    // console line below is the display); Abort makes any error fatal.
    if (g_CoreSeam.showReport(text, fatal)) fatal = true;

    RefString* last = new RefString;
    last->Init(text);
    RefString_Release(g_ErrorLast);
    g_ErrorLast = last;

    if (!g_ErrorWatchEvaluating) rel_csol->Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (fatal) {
        g_ErrorFatalLatch = true;
        g_PendingRoom = -400;
    }
}
