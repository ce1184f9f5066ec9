// The shared library of the extension-package tests: functions a package
// declares, initialisation and finalisation functions that leave a trace, and
// a function that receives the runner's callbacks.
#include <cstdint>
#include <string>

namespace {
std::string g_Trace;

using PostFn = void (*)(int32_t, int32_t);
using CreateFn = int32_t (*)(int32_t, ...);
using SetRealFn = void (*)(int32_t, const char*, double);
using SetStringFn = void (*)(int32_t, const char*, const char*);
PostFn g_Post = nullptr;
CreateFn g_Create = nullptr;
SetRealFn g_SetReal = nullptr;
SetStringFn g_SetString = nullptr;
}  // namespace

extern "C" {
double pkg_add(double a, double b) { return a + b; }
const char* pkg_repeat(const char* text, double times) {
    static std::string out;
    out.clear();
    for (int i = 0; i < static_cast<int>(times); ++i) out += text;
    return out.c_str();
}

double pkg_note(const char* text) {
    g_Trace += text;
    g_Trace += ' ';
    return static_cast<double>(g_Trace.size());
}
const char* pkg_trace() { return g_Trace.c_str(); }
double pkg_reset() {
    g_Trace.clear();
    return 0;
}
double pkg_init_a() { return pkg_note("init_a"); }
double pkg_init_b() { return pkg_note("init_b"); }
double pkg_final_a() { return pkg_note("final_a"); }
double pkg_final_b() { return pkg_note("final_b"); }

void Pkg_RegisterCallbacks(PostFn post, CreateFn create, SetRealFn setReal, SetStringFn setString) {
    g_Post = post;
    g_Create = create;
    g_SetReal = setReal;
    g_SetString = setString;
    pkg_note("callbacks");
}

// Builds a map with every callback and posts it as the given event; answers
// the map's index, -1 before the callbacks arrived.
double pkg_post(double event, double value) {
    if (g_Create == nullptr) return -1;
    const int32_t map = g_Create(2, "kind", 0.0, "reward", "value", value, static_cast<const char*>(nullptr));
    g_SetReal(map, "doubled", value * 2);
    g_SetString(map, "from", "library");
    g_Post(map, static_cast<int32_t>(event));
    return map;
}
}
