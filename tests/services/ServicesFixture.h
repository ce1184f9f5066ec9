// The platform-services groups registered in their order inside a private
// save and program area, with the debug console and the error reports captured.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "data/FileAreaFixture.h"
#include "services/Function_Quib.h"
#include "services/Function_Stubs.h"
#include "services/Steam_Main.h"
#include "support/ConsoleCapture.h"


inline TypedValue SvcNum(double d) { return TypedValue_FromReal(d); }
inline TypedValue SvcStr(const char* text) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_SetString(v, text);
    return v;
}

struct SvcValue {
    TypedValue v = TypedValue_Undefined();
    SvcValue() = default;
    SvcValue(const SvcValue&) = delete;
    SvcValue(SvcValue&& o) noexcept : v(o.v) { TypedValue_Reset(o.v); }
    ~SvcValue() { TypedValue_Free(v); }
    bool IsString() const { return v.Kind() == VALUE_STRING; }
    std::string Text() const { return IsString() && TypedValue_GetText(v) ? TypedValue_GetText(v) : "<not a string>"; }
};

class ServicesTest : public FileAreaTest, protected ErrorConsoleCapture {
protected:
    // The messages of the error reports written since the last look.
    std::vector<std::string> g_ServiceReports;

    // Registers the groups as the runner does; the achievement cache is read
    // from the save area then, so a test that prepares one calls this after.
    // Answers what the registration wrote to the debug console.
    std::string Register() {
        Function_Clear();
        InitSteamFunctions();
        InitPushFunctions();
        InitQuibFunctions();
        InitWin8Functions();
        return Console();
    }
    void SetUp() override {
        FileAreaTest::SetUp();
        ErrorConsoleCapture::Start();
    }
    void TearDown() override {
        Function_Clear();
        ErrorConsoleCapture::Stop();
        FileAreaTest::TearDown();
    }

    static SvcValue Call(const char* name, std::vector<TypedValue> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        SvcValue result;
        std::vector<TypedValue*> pointers;
        for (auto& a : args) pointers.push_back(&a);
        if (id >= 0) CallBuiltinByIndex(nullptr, nullptr, &result.v, int(args.size()), id, pointers.data());
        for (auto& a : args) TypedValue_Free(a);
        return result;
    }
    static std::string Text(const char* name, std::vector<TypedValue> args = {}) {
        return Call(name, std::move(args)).Text();
    }
    // Error reports read: each message stands after its header's blank lines.
    void ReadReports() {
        static const std::regex message(":\\n\\n\\n([^\\n]*)\\n#####");
        const std::string text = TakeErrors();
        for (std::sregex_iterator it(text.begin(), text.end(), message), end; it != end; ++it)
            g_ServiceReports.push_back((*it)[1]);
    }
    std::vector<std::string>& Reports() {
        ReadReports();
        return g_ServiceReports;
    }
    std::string Console() {
        std::string text = captured->text;
        captured->text[0] = '\0';
        return text;
    }
};
