// Faults of damaged or hostile bytecode: code no path reaches is never run
// unchecked, a failed store releases its value once, runaway recursion stops
// at the depth limit, and a loop's step that subtracts a NaN gives what the
// plain instructions give. The sanitizer build checks memory throughout.
#include <chrono>
#include <cmath>
#include <cstring>

#include "VmTestSupport.h"
#include "vm/VM_Fuse.h"

using namespace vmtest;

namespace {

class VmHardening : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        UseTestStrings();
    }
};

TEST_F(VmHardening, UnreachedCodeIsNeitherDecodedNorFused) {
    // After the return: a run the fuser would make (a store of two locals) and
    // a branch into it; neither is reached, so neither gets a fast form.
    const std::string text =
        "pushi 1\nconv.i.v\nret.v\n"
        "dead:\npush.v 0\npush.v 1\nadd.v.v\npop.v.v 2\nb dead\n";
    const std::vector<uint8_t> code = Assemble(text);
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
    ASSERT_TRUE(buffer.Prepare()) << buffer.error;
    const uint32_t dead = static_cast<uint32_t>(Assemble("pushi 1\nconv.i.v\nret.v\n").size());
    for (uint32_t at = dead; at < buffer.Size(); at += 4) {
        if (buffer.number[at / 4] < 0) continue;
        EXPECT_EQ(buffer.decoded[at / 4].form, vm::LOOP_HANDLER) << at;
        EXPECT_EQ(buffer.decoded[at / 4].inlineForm, vm::LOOP_HANDLER) << at;
    }
    // The same run where it is reached is fused.
    const std::vector<uint8_t> live = Assemble("pushi 1\nconv.i.v\npop.v.v 0\npushi 2\nconv.i.v\npop.v.v 1\n"
                                               "push.v 0\npush.v 1\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n");
    VMBuffer reached(live.data(), static_cast<uint32_t>(live.size()), 4, 0);
    ASSERT_TRUE(reached.Prepare()) << reached.error;
    EXPECT_EQ(vm::VM_FormFamily(reached.decoded[32 / 4].form), vm::FUSED_ADD_STORE);
    ASSERT_TRUE(Run(text)) << error;
    EXPECT_EQ(result.real, 1);
}

TEST_F(VmHardening, AFailedStoreToAMissingArgumentReleasesItsValueOnce) {
    // pop.v.v to argument 1 of a run with no arguments: the runtime error, the
    // string released by the unwind alone (a second release is a use after free).
    EXPECT_FALSE(Run("push.s 3\nconv.s.v\npop.v.v -13 id:1\npushi 0\nconv.i.v\nret.v"));
    EXPECT_NE(error.find("Unable to find any instance for argument scope '1 / 0'"), std::string::npos) << error;
    // With the argument there the store goes through.
    TypedValue argument[2] = {TypedValue_FromReal(1), TypedValue_FromReal(2)};
    ASSERT_TRUE(RunWith("push.s 3\nconv.s.v\npop.v.v -13 id:1\npush.v -13 id:1\nret.v", 2, argument)) << error;
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(TypedValue_StringText(result), "hello");
}

TEST_F(VmHardening, RunawayRecursionStopsAtTheDepthLimitQuickly) {
    // A script that calls itself and pushes nothing never fills the stack:
    // the depth limit stops it, with the stack-overflow error.
    const int32_t self = static_cast<int32_t>(scripts.size());
    AddScript(("push.s 3\nconv.s.v\npop.v.v 0\ncall script:" + std::to_string(self) + " 0\nret.v").c_str());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run("call script:" + std::to_string(self) + " 0\nret.v"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(error.find("stack overflow: calls nested too deeply"), std::string::npos) << error;
    EXPECT_LT(seconds, 2.0);  // far below the limit of a timed test: it used to take seconds and 0.5 GB
    // One call below the limit still returns through every frame.
    const int32_t depth = static_cast<int32_t>(scripts.size());
    AddScript(("pushi 0\nconv.i.v\ncall vmt_arg 1\npop.v.v 0\n"
               "push.v 0\npushi 0\nconv.i.v\nset.v.v le\nbf deeper\npushi 0\nconv.i.v\nret.v\n"
               "deeper:\npush.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall script:" + std::to_string(depth) + " 1\n"
               "pushi 1\nconv.i.v\nadd.v.v\nret.v\n").c_str());
    const std::string call = "call script:" + std::to_string(depth) + " 1\nret.v";
    ASSERT_TRUE(Run("push.i " + std::to_string(vm::MAX_CALL_DEPTH - 2) + "\nconv.i.v\n" + call)) << error;
    EXPECT_EQ(result.real, vm::MAX_CALL_DEPTH - 2);
    EXPECT_FALSE(Run("push.i " + std::to_string(vm::MAX_CALL_DEPTH) + "\nconv.i.v\n" + call));
    EXPECT_NE(error.find("stack overflow"), std::string::npos) << error;
}

// A built-in that runs bytecode which calls it again: native recursion.
VMBuffer* g_Nested = nullptr;
bool g_Stopped = false;
void F_RunAgain(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    if (!vm::VM_ExecBuffer(g_Nested, nullptr, nullptr, &result, 0, nullptr) &&
        vm::VM_LastError() == "stack overflow: calls nested too deeply")
        g_Stopped = true;  // the innermost run was refused; the error ends every run around it
}

TEST_F(VmHardening, RunsInsideRunsStopAtTheirLimit) {
    int32_t id;
    if (!Function_Find("vmh_again", &id)) Function_Add("vmh_again", F_RunAgain, 0, 0);
    const std::vector<uint8_t> code = Assemble("call vmh_again 0\nret.v");
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 0, 0);
    g_Nested = &buffer;
    g_Stopped = false;
    EXPECT_FALSE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr));
    EXPECT_TRUE(g_Stopped);
    EXPECT_EQ(vm::VM_CurrentState(), nullptr);
    g_Nested = nullptr;
}

TEST_F(VmHardening, AStepThatSubtractsANaNGivesThePlainResultToTheBit) {
    // i = 0; while (i < 10) { s = s + 1; i = i - NaN }: i - NaN is the NaN
    // itself, where i + (-NaN) would flip its sign. The step-compare keeps
    // its step as an addend, so a NaN step stays a fused store (the compare
    // after it fused alone) and no counted loop is made of it.
    const std::string text =
        "pushi 0\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 2\n"
        "top:\npush.v 1\npushi 10\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 2\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 2\n"
        "step:\npush.v 1\nword 0xC0000000\nword 0x00000000\nword 0x7ff80000\nconv.d.v\nsub.v.v\npop.v.v 1\nb top\n"
        "done:\npush.v 1\nret.v\n";
    const std::vector<uint8_t> code = Assemble(text);
    std::string before = text.substr(0, text.find("step:"));
    before.replace(before.find("bf done"), 7, "bf 0");
    const uint32_t step = static_cast<uint32_t>(Assemble(before).size());
    uint64_t bits[3] = {};
    const uint8_t expected[3] = {vm::FUSED_SUB_STORE, vm::FUSED_SUB_STORE, vm::LOOP_PUSH_LOCAL};
    for (int mode = 0; mode < 3; ++mode) {
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
        buffer.fuseLoops = mode == 0;
        buffer.fuse = mode < 2;
        TypedValue value;
        TypedValue_Reset(value);
        ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &value, 0, nullptr)) << vm::VM_LastError();
        EXPECT_EQ(buffer.decoded[step / 4].form, expected[mode]) << mode;
        ASSERT_EQ(value.Kind(), VALUE_REAL);
        EXPECT_TRUE(std::isnan(value.real));
        std::memcpy(&bits[mode], &value.real, 8);
    }
    EXPECT_EQ(bits[0], bits[2]);
    EXPECT_EQ(bits[1], bits[2]);
    double plain;
    std::memcpy(&plain, &bits[2], 8);
    EXPECT_FALSE(std::signbit(plain));
}

}  // namespace
