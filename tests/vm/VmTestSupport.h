// Running assembled programs in tests: runtime errors return (as during a
// watch evaluation) so that a failing program reports its message to the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VmAssembler.h"
#include "core/Code_Unit.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"

class QBObjectBase;

namespace vmtest {

// Built-ins the programs call: "vmt_arg" answers argument i of the running
// script, "vmt_echo" answers a copy of its one argument.
void RegisterTestBuiltins();
// The test strings (0 "", 1 "abc", 2 "xyz", 3 "hello", 4 "1", 5 "10", 6 "9",
// 7 "0x10") as the game's strings.
void UseTestStrings();

// A value of that kind with that payload (int32 kinds read its low bits); an object value.
TypedValue RawValue(uint32_t kind, int64_t payload);
TypedValue ObjectValue(QBObjectBase* object);

class VmFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `text` with the given locals; false when refused or failed (see error).
    bool Run(const std::string& text, int32_t locals = 4);
    // Runs `text` with arguments (copies of them), one local.
    bool RunWith(const std::string& text, int32_t argc, TypedValue* args);
    // Adds a script of bytecode (or a compiled one for nullptr) as script index = its position.
    int32_t AddScript(const char* text, int32_t locals = 4);

    TypedValue result{};
    std::string error;
    std::vector<std::unique_ptr<CCode>> scripts;
    bool savedWatch = false;
};

}  // namespace vmtest
