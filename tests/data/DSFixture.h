// A clean data-structure state for each test: empty index tables, the default
// epsilon, checked grid accessors, and both consoles captured.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/Console.h"
#include "core/TypedValue.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "core/Error_Report.h"
#include "support/ConsoleCapture.h"

class CInstance;

class DSTest : public ::testing::Test, protected ConsoleCapture {
protected:
    void SetUp() override {
        DS_FreeAll();
        g_DSEpsilon = 1e-08;
        g_DSReleaseMode = false;
        g_ErrorFatalLatch = false;
        ConsoleCapture::Start();
    }

    void TearDown() override {
        DS_FreeAll();
        ConsoleCapture::Stop();
        g_ErrorFatalLatch = false;
        g_DSEpsilon = 1e-08;
    }

    // Both consoles emptied.
    void ClearText() {
        ConsoleCapture::Stop();
        ConsoleCapture::Start();
    }
    int Count(const std::string& text, const std::string& what) const {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
};

// Owned test values: strings made here are released at scope end.
struct Val {
    TypedValue v;
    Val() { TypedValue_Reset(v); }
    // A copy by the storing rule: strings and arrays gain a reference.
    Val(const TypedValue& value) { DS_CopyValue(v, value); }
    Val(double d) : v(TypedValue_FromReal(d)) {}
    Val(int d) : v(TypedValue_FromReal(d)) {}
    Val(const char* s) {
        TypedValue_Reset(v);
        TypedValue_MakeString(v, s);
    }
    Val(const Val& other) {
        DS_CopyValue(v, other.v);
    }
    Val& operator=(const Val&) = delete;
    ~Val() { DS_ReleaseValue(v); }
    uint32_t Kind() const { return v.Kind(); }
    std::string Text() const { return v.Kind() == VALUE_STRING && TypedValue_GetText(v) ? TypedValue_GetText(v) : ""; }
};

inline Val I32(int32_t i) { return Val(TypedValue_FromInt32(i)); }
inline Val I64(int64_t i) { return Val(TypedValue_FromInt64(i)); }
inline Val Bool(bool b) { return Val(TypedValue_FromBool(b)); }
inline Val Undef() { return Val(); }

using Builtin = void (*)(TypedValue&, CInstance*, CInstance*, int, TypedValue*);

// Calls a built-in with copies of the given values; the result starts undefined.
inline Val Call(Builtin f, std::initializer_list<Val> args) {
    TypedValue argv[10];
    int n = 0;
    for (const Val& a : args) DS_CopyValue(argv[n++], a.v);
    Val result;
    f(result.v, nullptr, nullptr, n, argv);
    for (int i = 0; i < n; ++i) DS_ReleaseValue(argv[i]);
    return result;
}
