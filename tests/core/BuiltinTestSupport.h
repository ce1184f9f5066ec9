// Helpers for tests that call built-ins directly: argument lists that own
// their values, results released at scope end, and runtime errors that
// return instead of ending the test process.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "core/Error_Report.h"
#include "core/RunSettings.h"
#include "world/RunState.h"

namespace builtin_test {

inline TypedValue Real(double d) { return TypedValue_FromReal(d); }
inline TypedValue Int32(int32_t i) { return TypedValue_FromInt32(i); }
inline TypedValue Int64(int64_t i) { return TypedValue_FromInt64(i); }
inline TypedValue Bool(bool b) { return TypedValue_FromBool(b); }
inline TypedValue Undefined() { return TypedValue_Undefined(); }
inline TypedValue Str(const char* text) {
    TypedValue v;
    TypedValue_Reset(v);
    TypedValue_MakeString(v, text);
    return v;
}

// Owns its values (strings and arrays are released at the end).
class ArgList {
public:
    ArgList(std::initializer_list<TypedValue> values) : m_values(values) {}
    ~ArgList() {
        for (TypedValue& v : m_values) TypedValue_Free(v);
    }
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    TypedValue* data() { return m_values.empty() ? nullptr : m_values.data(); }
    int size() const { return static_cast<int>(m_values.size()); }
    TypedValue& operator[](int i) { return m_values[static_cast<size_t>(i)]; }

private:
    std::vector<TypedValue> m_values;
};

// A result value released when it goes out of scope.
struct Result {
    TypedValue value;
    Result() { TypedValue_Reset(value); }
    ~Result() { TypedValue_Free(value); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

inline void Call(Result& result, TBuiltinFunction f, ArgList& args) {
    f(result.value, nullptr, nullptr, args.size(), args.data());
}

// While alive, runtime errors report and return (as in a child game) and
// nothing reaches standard output; Text() is the last error report shown.
class ErrorCapture {
public:
    explicit ErrorCapture(const char* builtinName = nullptr) : m_previousName(g_CurrentBuiltinName) {
        g_CurrentBuiltinName = builtinName;
        g_ErrorChildGame = true;
        g_Headless = true;
        Reset();
    }
    ~ErrorCapture() {
        Reset();
        g_ErrorChildGame = false;
        g_Headless = false;
        g_CurrentBuiltinName = m_previousName;
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    void Reset() {
        g_ErrorFatalLatch = false;
        g_ErrorOccurred = false;
        g_PendingRoom = -1;
        g_ErrorLast = RefString_Release(g_ErrorLast);
    }
    bool Occurred() const { return g_ErrorOccurred; }
    bool Fatal() const { return g_ErrorFatalLatch; }
    std::string Text() const { return (g_ErrorLast && g_ErrorLast->text) ? g_ErrorLast->text : ""; }
    bool Shows(const std::string& message) const { return Text().find(message) != std::string::npos; }

private:
    const char* m_previousName;
};

}  // namespace builtin_test
