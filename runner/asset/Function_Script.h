// The script_* rows of the "Resource.." group: questions about the script
// table and script_execute, which runs a script by index with arguments.
#pragma once

void InitScriptFunctions();
