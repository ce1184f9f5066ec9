// A world the remote debugger serves: the built-in variables, the debugger
// installed as the core's seam with the application's seams, and a link on a
// free loopback port that a client has greeted.
#pragma once

#include <memory>

#include "DebugClient.h"
#include "app/App_Seams.h"
#include "core/Code_Variable.h"
#include "core/Profiler.h"
#include "net/Debug_Link.h"
#include "net/Profiler_Main.h"
#include "services/Services_Variables.h"
#include "world/Variable_BuiltIn.h"

class DebugWorld : public EventWorld {
protected:
    // The world and what the debugger reads of it, before the game is loaded.
    void SetUpDebugWorld() {
        EventWorld::SetUp();
        if (BuiltinVariable_Find("x") < 0) {
            BuiltInVariables_Init();
            Services_AddVariables();
        }
        g_CoreSeam.debugger = &Debug_Remote();
        App_InstallSeams();  // a modal dialog starts the link's service thread through the world's seam
    }
    // The link on `port` (a free one unless set), greeted by a new client.
    void StartLink() {
        if (port == 0) port = FreePort();
        g_Profiler.Init(nullptr, 0);
        ASSERT_TRUE(Debug_Start(port));
        client = std::make_unique<DebugClient>(port);
        ASSERT_TRUE(client->Greet());
    }
    // The same, for tests that count bytes, not time: the request's and the poll's clock budgets
    // are made long, so that no answer hangs on how busy the machine is.
    void StartLinkCountingBytes() {
        StartLink();
        g_DebugLink.requestBudget.microseconds = 60000000;
        g_DebugLink.pollBudget.microseconds = 120000000;
    }
    void StopLink() {
        client.reset();
        Debug_Stop();
        g_Profiler.Free();
    }

    int port = 0;
    std::unique_ptr<DebugClient> client;
};
