// Built-ins of services this platform lacks (advertising, cloud files, social
// networks, analytics, phone tiles, console and store platforms, tablet tiles,
// push notifications): each is registered so that a game written for several
// platforms loads, and answers a fixed value.
#pragma once

// The families of the "Quib.." group, each registered as one run.
void Services_AddCloudFunctions();
void Services_AddAdvertisingFunctions();
void Services_AddOnlineServiceFunctions();
void Services_AddSocialFunctions();
void Services_AddAnalyticsFunctions();
void Services_AddPhoneTileFunctions();
void Services_AddOtherServiceFunctions();
void Services_AddExtensionStubFunctions();
void Services_AddConsoleFunctions();

// Groups of their own: registered just before and just after the "Quib.." group.
void InitPushFunctions();
void InitWin8Functions();
// The push-notification pump of the asynchronous stage: nothing on this platform.
void Push_ProcessAsync();
