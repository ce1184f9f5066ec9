// A debugger's watch may call the matrix built-ins that only read: one given a count or a kind
// they refuse with a fatal report answers "Unable to evaluate" over the link, and the game the
// debugger looks at goes on (no fatal report is latched, no end of the run is pending).
#include "DebugWorld.h"

#include "../vm/VmAssembler.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "gfx/Function_Matrix.h"
#include "net/Debug_Link.h"

namespace {

class DebugWatchMatrix : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        int32_t id = 0;
        if (!Function_Find("matrix_build", &id)) InitMatrixFunctions();
        Load();
        StartLinkCountingBytes();
    }
    void TearDown() override {
        StopLink();
        // A failing run may have latched a fatal report: the next test starts without it.
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        EventWorld::TearDown();
    }
};

// A watch of assembled code and no strings.
void AddCodeWatch(Fields& f, uint32_t id, const std::string& text) {
    const std::vector<uint8_t> code = vmtest::Assemble(text);
    f.U32(id).Block(std::string("expr", 5)).U32(uint32_t(code.size())).Raw(code.data(), code.size());
    f.U32(0).U32(0);  // no variable, no function fix-ups
    f.U32(0);         // no strings
    f.U32(0);         // no string marks
}

TEST_F(DebugWatchMatrix, ARefusedMatrixCallFailsTheWatchAndTheGameGoesOn) {
    const std::string nine = [] {
        std::string reals;
        for (int i = 0; i < 9; ++i) reals += "push.d 1\nconv.d.v\n";
        return reals;
    }();
    const std::string watches[] = {
        "push.d 1\nconv.d.v\ncall matrix_build 1\nret.v",                    // one argument of nine
        "push.d 1\nconv.d.v\ncall matrix_multiply 1\nret.v",                 // one of two
        "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\ncall matrix_multiply 2\nret.v",  // two numbers, no matrices
        nine + "call matrix_build 9\npopz.v\npush.d 2\nconv.d.v\nret.v",     // a matrix built, then 2
    };
    Fields f;
    f.U32(uint32_t(std::size(watches)));
    uint32_t id = 1;
    for (const std::string& w : watches) AddCodeWatch(f, id++, w);
    const std::vector<uint8_t> reply = AskDebugger(*client, 10, f);
    ASSERT_EQ(DebugClient::Word(reply, 2), 10u);
    EXPECT_FALSE(g_ErrorFatalLatch);
    EXPECT_NE(g_PendingRoom, -400);
    ReplyReader in(reply);
    EXPECT_EQ(in.U32(), uint32_t(std::size(watches)));
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(in.U32(), n);
        EXPECT_EQ(in.U32(), uint32_t(VALUE_STRING)) << watches[n - 1];
        EXPECT_EQ(in.Text(), "Unable to evaluate") << watches[n - 1];
    }
    EXPECT_EQ(in.U32(), 4u);
    EXPECT_EQ(in.U32(), uint32_t(VALUE_REAL));
    EXPECT_EQ(in.F64(), 2.0);
}

}  // namespace
