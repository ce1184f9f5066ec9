// Built-ins of the "File.." group called by name through the registry, inside
// a private save and program area, with the error console captured.
#pragma once

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FileAreaFixture.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"
#include "data/Function_File.h"
#include "core/Error_Report.h"
#include "support/ConsoleCapture.h"

// Arguments: numbers and texts.
inline TypedValue Num(double d) { return TypedValue_FromReal(d); }
inline TypedValue Str(const char* text) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_SetString(v, text);
    return v;
}

struct Value {
    TypedValue v = TypedValue_Undefined();
    Value() = default;
    Value(const Value&) = delete;
    Value(Value&& o) noexcept : v(o.v) { TypedValue_Reset(o.v); }
    ~Value() { TypedValue_Free(v); }
    double Real() const { return v.real; }
    bool IsString() const { return v.Kind() == VALUE_STRING; }
    std::string Text() const { return IsString() && TypedValue_GetText(v) ? TypedValue_GetText(v) : "<not a string>"; }
};

class FileBuiltinTest : public FileAreaTest, protected ErrorConsoleCapture {
protected:

    void SetUp() override {
        FileAreaTest::SetUp();
        int32_t id = 0;
        if (!Function_Find("file_exists", &id)) InitFileFunctions();
        if (!Function_Find("buffer_save_async", &id)) InitBuffersFunctions();
        if (!Function_Find("ds_map_create", &id)) InitDSFunctions();
        DS_FreeAll();
        g_ErrorFatalLatch = false;
        ErrorConsoleCapture::Start();
    }
    void TearDown() override {
        File_CloseAll();
        ErrorConsoleCapture::Stop();
        for (int32_t i = 0; i < g_BufferSlotCount; ++i) FreeBuffer(i);
        DS_FreeAll();
        FileAreaTest::TearDown();
    }

    static Value Call(const char* name, std::vector<TypedValue> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        Value result;
        std::vector<TypedValue*> pointers;
        for (auto& a : args) pointers.push_back(&a);
        if (id >= 0) CallBuiltinByIndex(nullptr, nullptr, &result.v, int(args.size()), id, pointers.data());
        for (auto& a : args) TypedValue_Free(a);
        return result;
    }
    static double Real(const char* name, std::vector<TypedValue> args = {}) { return Call(name, std::move(args)).Real(); }
    static std::string Text(const char* name, std::vector<TypedValue> args = {}) {
        return Call(name, std::move(args)).Text();
    }
};

// The same under the debugger watch's bound on text (64 MiB while a watch is evaluated), so that a text
// past the bound can be made in a test.
class WatchBoundBuiltinTest : public FileBuiltinTest {
protected:
    void SetUp() override {
        FileBuiltinTest::SetUp();
        savedWatch_ = g_ErrorWatchEvaluating;
        g_ErrorWatchEvaluating = true;  // the bound is the watch's
        g_ErrorEvaluationFailed = false;
    }
    void TearDown() override {
        g_ErrorWatchEvaluating = savedWatch_;
        g_ErrorEvaluationFailed = false;
        FileBuiltinTest::TearDown();
    }

private:
    bool savedWatch_ = false;
};

// Writes a zip archive with the given entries; a name ending in '/' is a folder entry.
inline void MakeZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}
