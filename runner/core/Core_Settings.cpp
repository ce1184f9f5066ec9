/*
 * Defines the run's settings with the values they hold until the program overwrites them;
 * zero-initialized name buffers start as empty strings.
 */
#include "core/Core_Settings.h"

bool g_Headless = false;
bool g_Trace = false;
bool g_ShowErrors = true;
bool g_CodeRunFlag = true;

bool g_OutputFileGiven = false;
char g_OutputFileName[4096];
bool g_DebugOutputFileGiven = false;
char g_DebugOutputFileName[4096];

const uint8_t* g_GameDataBase = nullptr;
uint64_t g_GameDataSize = 0;

bool g_HasCodeChunk = false;
int32_t g_CodeCount = 0;
int32_t g_GlobalVariableCount = 0;
int32_t g_InstanceVariableCount = 0;
