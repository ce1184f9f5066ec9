// Control flow, calls, returns, the growing stack, the listing, and the
// check every unit passes before it runs.
#include <algorithm>
#include <cstring>
#include <random>

#include "VmTestSupport.h"
#include "vm/VM_CodeUnits.h"
#include "vm/VM_Format.h"

using namespace vmtest;

namespace {

class VmRun : public VmFixture {};

TEST_F(VmRun, LoopsAndBranches) {
    // sum of 0..99 in an int32 local
    const char* sum =
        "pushi 0\npop.v.i 0\npushi 0\npop.v.i 1\n"
        "top:\npush.v 1\npushi 100\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 0\npush.v 1\nadd.v.v\npop.v.v 0\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
        "done:\npush.v 0\nret.v\n";
    ASSERT_TRUE(Run(sum)) << error;
    // The counter became a real when a real 1 was added to it, and so did the sum.
    ASSERT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 4950);
    // Offset 1 goes on at the next word.
    ASSERT_TRUE(Run("b 1\npushi 4\nconv.i.v\nret.v")) << error;
    EXPECT_EQ(result.real, 4);
    // exit at depth 0 leaves the stack as it is: the top item is the result.
    ASSERT_TRUE(Run("pushi 11\nexit\npushi 12")) << error;
    EXPECT_EQ(result.Kind(), VALUE_INT32);
    EXPECT_EQ(result.i32, 11);
    // An empty program answers nothing.
    ASSERT_TRUE(Run("")) << error;
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

TEST_F(VmRun, ScriptCallsReturnAndCompiledScriptsAnswerZero) {
    const int32_t twice = AddScript("pushi 0\nconv.i.v\ncall vmt_arg 1\npushi 2\nconv.i.v\nmul.v.v\nret.v");
    const int32_t compiled = AddScript(nullptr);
    const std::string call = "pushi 21\nconv.i.v\ncall script:" + std::to_string(twice) + " 1\nret.v";
    ASSERT_TRUE(Run(call)) << error;
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 42);
    ASSERT_TRUE(Run("push.s 3\nconv.s.v\ncall script:" + std::to_string(compiled) + " 1\nret.v")) << error;
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0);
    // script_execute: the first argument names the script, the rest are its arguments.
    ASSERT_TRUE(Run("pushi 5\nconv.i.v\npushi " + std::to_string(twice) + "\nconv.i.v\ncall id:499999 2\nret.v"))
        << error;
    EXPECT_EQ(result.real, 10);
    // A script that runs off its end answers a real 0, and its leftovers are released.
    const int32_t falls = AddScript("push.s 1\nconv.s.v\npush.s 2");
    ASSERT_TRUE(Run("call script:" + std::to_string(falls) + " 0\nret.v")) << error;
    EXPECT_EQ(result.real, 0);
}

TEST_F(VmRun, DeepRecursionGrowsTheStackAndUnwinds) {
    // depth(n) = n <= 0 ? 0 : depth(n - 1) + 1, with a string held across each call
    const int32_t self = static_cast<int32_t>(scripts.size());
    const std::string body =
        "pushi 0\nconv.i.v\ncall vmt_arg 1\npop.v.v 0\n"
        "push.v 0\npushi 0\nconv.i.v\nset.v.v le\nbf deeper\npushi 0\nconv.i.v\nret.v\n"
        "deeper:\npush.s 3\n"
        "push.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall script:" + std::to_string(self) + " 1\n"
        "pushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\npopz.s\npush.v 1\nret.v\n";
    AddScript(body.c_str());
    ASSERT_TRUE(Run("pushi 20000\nconv.i.v\ncall script:" + std::to_string(self) + " 1\nret.v")) << error;
    EXPECT_EQ(result.real, 20000);
    // An error at the bottom of a deep chain releases every frame (the sanitizer build checks the leaks).
    const int32_t failing = static_cast<int32_t>(scripts.size());
    const std::string broken =
        "push.s 3\nconv.s.v\npop.v.v 2\n"
        "pushi 0\nconv.i.v\ncall vmt_arg 1\npop.v.v 0\n"
        "push.v 0\npushi 0\nconv.i.v\nset.v.v le\nbf deeper\npushi 1\npushi 0\ndiv.i.i\nconv.i.v\nret.v\n"
        "deeper:\npush.s 1\n"
        "push.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall script:" + std::to_string(failing) + " 1\n"
        "popz.v\npopz.s\npushi 0\nconv.i.v\nret.v\n";
    AddScript(broken.c_str());
    EXPECT_FALSE(Run("push.s 2\npushi 3000\nconv.i.v\ncall script:" + std::to_string(failing) + " 1\nret.v"));
    EXPECT_NE(error.find("DoDiv :: Divide by zero"), std::string::npos) << error;
}

TEST_F(VmRun, ListingShowsTheBuiltinName) {
    std::vector<uint8_t> code = Assemble("call vmt_echo 1\npushi -3\nb -1");
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 0, 0);
    const std::string listing = vm::VM_DisassembleCode("", buffer);
    EXPECT_NE(listing.find("call.i"), std::string::npos) << listing;
    EXPECT_NE(listing.find("vmt_echo"), std::string::npos) << listing;
    EXPECT_NE(listing.find("push.i"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0x00000008"), std::string::npos) << listing;  // the branch target
}

TEST_F(VmRun, BadUnitsAreRefusedBeforeTheyRun) {
    const std::pair<const char*, const char*> cases[] = {
        {"b 5", "branch target outside"},
        {"b -1", "branch target outside"},
        {"push.d 1\nb -1", "branch target outside"},  // into the operand of push.d
        {"word 0x50000000", "unknown instruction word"},
        {"word 0xC0000000", "operand beyond the end"},
        {"popz.i", "missing item"},
        {"pushi 1\nadd.i.i", "missing items"},
        {"push.v 9", "outside the locals"},
        {"call id:99999 0", "unknown built-in"},
        {"call script:77 0", "unknown script"},
        {"push.s 99", "string outside the table"},
        {"push.b 1\nbt end\npushi 2\nend:\nexit", "paths meet with different stack items"},
        {"top:\npushi 1\nb top", "paths meet"},
        {"push.d 1\npopz.i", "missing item"},
        {"push.b 1\nbt 1", ""},  // valid: falls through to the end either way
        // Code no path reaches is checked all the same, but for its items.
        {"exit\nb -25344", "branch target outside"},
        {"exit\npush.v 9", "outside the locals"},
        {"exit\ncall script:77 0", "unknown script"},
        {"exit\nword 0xc30ed49d", "push of a variable without its id"},  // an operand flag with no operand bytes
        {"exit\nword 0x05550000", "Instruction malformed"},             // pop.v.v without its reference
        {"exit\npopz.i\nadd.i.i", ""},                                 // unreached: its items are not known
        {"push.e 5\nconv.i.v\nret.v", ""},                              // an immediate takes no operand bytes
        // A one-item dup counts over items of its own type only.
        {"push.s 3\nconv.s.v\npushi 2\ndup.v 0x8001", "dup of items of another type"},
        {"push.s 3\nconv.s.v\npushi 2\nconv.i.v\npushi 1\nconv.i.v\ndup.v 0x8002\npopz.v\npopz.v\npopz.v\nret.v", ""},
    };
    for (const auto& [program, message] : cases) {
        std::vector<uint8_t> code = Assemble(program);
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
        const bool ok = buffer.Prepare();
        if (*message == 0) {
            EXPECT_TRUE(ok) << program << ": " << buffer.error;
            continue;
        }
        EXPECT_FALSE(ok) << program;
        EXPECT_NE(buffer.error.find(message), std::string::npos) << program << " gave " << buffer.error;
        // Running it reports the same reason and does nothing.
        EXPECT_FALSE(Run(program));
        EXPECT_NE(error.find(message), std::string::npos);
    }
    // Too many items for one call.
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "pushi 1\n";
    EXPECT_FALSE(Run(deep));
    EXPECT_NE(error.find("stack too deep"), std::string::npos) << error;
}

// Damaged and random units are refused or run to their end without a fault
// (the sanitizer build checks memory and leaks).
TEST_F(VmRun, DamagedUnitsAreRefusedOrRunCleanly) {
    AddScript("pushi 0\nconv.i.v\ncall vmt_arg 1\nret.v");
    const std::vector<uint8_t> good = Assemble(
        "push.s 1\nconv.s.v\npop.v.v 0\npushi 3\npop.v.i 1\n"
        "push.v 1\npushi 0\nconv.i.v\nset.v.v gt\nbf done\n"
        "push.v 0\npush.s 2\nadd.s.v\npop.v.v 0\npush.d 1.5\npushi 2\nmul.i.d\npopz.d\n"
        "push.v 1\nconv.v.i\npushi 1\nsub.i.i\npop.v.i 1\npush.v 1\ncall script:0 1\npopz.v\nb done\n"
        "pushi 7\nshl.i.i\n"
        "done:\npush.v 0\ndup.v\npopz.v\nret.v\n");
    std::mt19937 random(1234);
    int ran = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> code = good;
        if (round % 3 == 0) {
            code.resize(4 * (random() % 24));
            for (auto& b : code) b = static_cast<uint8_t>(random());
        } else {
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f) code[random() % code.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
        if (!buffer.Prepare()) {
            ++refused;
            continue;
        }
        // A unit with a branch backwards may loop for ever: only the others run.
        bool backward = false;
        for (uint32_t at : buffer.start) {
            if (at + 4 > buffer.Size()) continue;
            uint32_t w;
            std::memcpy(&w, code.data() + at, 4);
            const uint32_t op = vm::Word_Opcode(w);
            if ((op == vm::OP_B || op == vm::OP_BT || op == vm::OP_BF) && vm::Word_BranchOffset(w) <= 0)
                backward = true;
        }
        if (backward) continue;
        TypedValue out;
        TypedValue_Reset(out);
        vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &out, 0, nullptr);
        TypedValue_Free(out);
        ++ran;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(ran, 0);
}

// A code unit that holds bytecode runs through the code-unit entry.
TEST_F(VmRun, CodeUnitsWithBytecodeRunThroughCodeExecute) {
    IBytecodeUnits* const saved = g_CoreSeam.bytecode;
    g_CoreSeam.bytecode = &VM_BytecodeUnits();
    const int32_t index = AddScript("push.s 3\nconv.s.v\nret.v");
    TypedValue out;
    TypedValue_Reset(out);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, scripts[static_cast<size_t>(index)].get(), &out, nullptr));
    EXPECT_STREQ(TypedValue_StringText(out), "hello");
    TypedValue_Free(out);
    g_CoreSeam.bytecode = saved;
}

}  // namespace
