// Built-ins of services this platform lacks (advertising, cloud files, social
// networks, analytics, phone tiles, console and store platforms, tablet tiles,
// push notifications): each is registered so that a game written for several
// platforms loads, and answers a fixed value.
#pragma once

#include <cstdint>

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

// The completion routine of a cloud request: the result map ("id",
// "errorString", "resultString", "status", "description") from the request's
// data (one or two zero-ended texts, read by the status: the request's
// result code), and event 67.
struct HTTP_REQ_CONTEXT;
int32_t Cloud_ResultToMap(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);

// Groups of their own: registered just before and just after the "Quib.." group.
void InitPushFunctions();
void InitWin8Functions();
// The push-notification pump of the asynchronous stage: nothing on this platform.
void Push_ProcessAsync();
