// The argument built-in variables inside bytecode scripts: each script call
// makes its arguments the current ones and every return gives the caller's
// back, also after the stack moved to a larger block.
#include "VmTestSupport.h"
#include "asset/Script_Main.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn_Value.h"

using namespace vmtest;

namespace {

class VmScriptArguments : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        if (BuiltinVariable_Find("argument_count") < 0) builtinvar::RegisterArguments();
    }
};

TEST_F(VmScriptArguments, EachCallSeesItsOwnArgumentsAndTheCallersComeBack) {
    // Script 0 recurses N levels deep (the stack grows on the way).
    AddScript("pushi 0\nconv.i.v\ncall vmt_arg 1\npushi 0\nconv.i.v\nset.v.v gt\nbf done\n"
              "pushi 0\nconv.i.v\ncall vmt_arg 1\npushi 1\nconv.i.v\nsub.v.v\ncall script:0 1\npopz.v\n"
              "done:\npushi 0\nconv.i.v\nret.v");
    // Script 1 reads its second argument after a deep call.
    AddScript("push.d 3000\nconv.d.v\ncall script:0 1\npopz.v\npushb b:argument1\npushb b:argument_count\nconv.v.s\n"
              "conv.s.v\nadd.v.v\nret.v");
    ASSERT_TRUE(Run("push.s 1\nconv.s.v\npush.s 2\nconv.s.v\ncall script:1 2\npushb b:argument_count\nconv.v.s\n"
                    "conv.s.v\nadd.v.v\nret.v"))
        << error;
    EXPECT_STREQ(TypedValue_StringText(result), "abc20");  // "abc" and 2 inside the call, 0 after it
    EXPECT_EQ(Script_CurrentArguments(), nullptr);  // the pair before the run is back
    EXPECT_EQ(Script_CurrentArgumentCount(), 0);
}

}  // namespace
