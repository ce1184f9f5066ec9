// Requests a game hands to the runner shell: on-screen virtual keys, opening
// a URL or a file of the game with the desktop's opener, and switching to
// another game file.
#pragma once

#include <string>

void Services_AddVirtualKeyFunctions();
void Services_AddUrlFunctions();
// qbg_player_run, qbg_player_restarted, qbg_player_launch_args.
void Services_AddPlayerFunctions();

// Hands a URL to the desktop's opener after turning backslashes into slashes
// and collapsing doubled slashes (those right after a scheme's colon stay); a
// web or mail address has its blanks escaped (Platform_OpenUrl), and one holding
// a control character, a line separator, a format character or noncharacter, or
// bytes that are not UTF-8, in its host too once decoded
// (Platform_HoldsUnsafeCharacter), is refused. 0 when the opener started; 1
// after reporting the failure.
int32_t OpenURL(const char* url);
// The URL OpenURL hands on.
std::string OpenURL_Normalise(const char* url);
