// Games switched one after another in one process, each asking for script
// objects: each builds the library anew (the global object, the prototypes,
// the constructors, the "ks" object of every built-in). What a game built
// goes at its end, whatever the game after it asks for.
#include "ScriptTestSupport.h"

#include "script/JS_Main.h"

using namespace jstest;

namespace {

class JsGameSwitch : public ScriptFixture {};

TEST_F(JsGameSwitch, EachGamesLibraryGoesAtItsEnd) {
    const int32_t library = g_LiveObjects.count;
    ASSERT_GT(library, 100);
    for (int game = 0; game < 200; ++game) {
        // The game made objects of its own, some holding the library and each other.
        QBObjectBase* held = JS_NewObject();
        QBObjectBase* array = JS_ArrayCreate(2);
        JS_Put(held, JS_ObjectValue(array), "list", true);
        JS_Put(array, JS_ObjectValue(held), "0", true);
        JS_Put(g_pGlobal, JS_ObjectValue(held), "kept", true);
        // Its end, as the runner's shut-down takes it: the global object first, then the rest.
        GlobalObject_Free();
        ASSERT_EQ(JS_FreeBuiltinObjects(), 0) << "game " << game;
        EXPECT_EQ(g_JSObjectPrototype, nullptr);
        EXPECT_EQ(g_JSArrayPrototype, nullptr);
        // A game without script objects frees nothing and answers so.
        g_ScriptObjectMode = false;
        EXPECT_EQ(JS_FreeBuiltinObjects(), -1);
        g_ScriptObjectMode = true;
        // The next game builds its own.
        GlobalObject_Create();
        JS_InitBuiltinObjects();
        ASSERT_EQ(g_LiveObjects.count, library) << "game " << game;
    }
    // The last library works as the first did.
    QBObjectBase* pair = JS_ArrayCreate(0);
    JS_ElementStore_Set(JS_ElementStore(pair), 0, TypedValue_FromReal(1));
    JS_ElementStore_Set(JS_ElementStore(pair), 1, TypedValue_FromReal(2));
    EXPECT_EQ(CallText("Array.prototype.join", {Str("-")}, pair), "1-2");
}

}  // namespace
