/*
 * Defines the run's settings with the values they hold before any command line is parsed.
 */
#include "shell/RunSettings.h"

bool g_Headless = false;
bool g_Trace = false;
bool g_ShowErrors = true;
bool g_CodeRunFlag = true;
bool g_SleepMarginGiven = false;

bool g_OutputFileGiven = false;
char g_OutputFileName[4096];
bool g_DebugOutputFileGiven = false;
char g_DebugOutputFileName[4096];
