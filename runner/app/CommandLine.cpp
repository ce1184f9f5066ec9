#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "input/IO_Record.h"
#include "input/Joystick_Events.h"
#include "core/RunSettings.h"
#include "net/Debug_Link.h"
#include "app/CommandLine.h"

namespace {

constexpr int kTokenSize = 4096;

char* CopyText(const char* text) {
    size_t len = std::strlen(text);
    auto* copy = static_cast<char*>(MEMORY_ALLOC(len + 1));
    std::memcpy(copy, text, len + 1);
    return copy;
}

// Replaces the text a setting holds (a previous value is freed).
void SetText(char*& field, const char* text) {
    if (field != nullptr) MemoryManager::Free(field);
    field = CopyText(text);
}

void CopyName(char* dest, const char* text) { std::snprintf(dest, kTokenSize, "%s", text); }

// Leading decimal digits (after blanks and a sign), 0 when there are none;
// out-of-range values saturate instead of overflowing.
int ReadDecimal(const char* text) {
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

// Keeps a token in the argument list; tokens beyond its size are dropped.
void AddArgument(const char* token) {
    if (g_ArgumentCount >= COMMAND_LINE_MAX_ARGUMENTS) return;
    g_Arguments[g_ArgumentCount++] = CopyText(token);
}

bool Is(const char* token, const char* option) { return std::strcmp(token, option) == 0; }

// The launch arguments of a "ksplayer:" token: the token less its scheme and
// less one trailing '/'.
void SetLaunchArgs(const char* token) {
    const char* rest = token + std::strlen("ksplayer:");
    if (std::strncmp(token, "ksplayer://", 11) == 0) rest = token + 11;
    size_t len = std::strlen(rest);
    if (len > 0 && rest[len - 1] == '/') --len;
    if (g_LaunchArgs != nullptr) MemoryManager::Free(g_LaunchArgs);
    g_LaunchArgs = static_cast<char*>(MEMORY_ALLOC(len + 1));
    std::memcpy(g_LaunchArgs, rest, len);
    g_LaunchArgs[len] = '\0';
}

}  // namespace

const char* ReadCommandLineToken(const char* pos, char* token, int tokenSize) {
    auto below = [](char c) { return static_cast<unsigned char>(c) < '!'; };
    while (*pos != '\0' && below(*pos)) ++pos;
    int n = 0;
    bool quoted = false;
    for (; *pos != '\0'; ++pos) {
        if (*pos == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && below(*pos)) break;
        // A token longer than the buffer is cut.
        if (n < tokenSize - 1) token[n++] = *pos;
    }
    token[n] = '\0';
    return pos;
}

void ParseCommandLine(const char* text) {
    std::vector<std::string> tokens;
    static char token[kTokenSize];
    const char* pos = text != nullptr ? text : "";
    // Whether a token remains: anything but blanks and control characters. A
    // quoted empty token ("") is a token of its own.
    auto remains = [&]() {
        const char* p = pos;
        while (*p != '\0' && static_cast<unsigned char>(*p) < '!') ++p;
        return *p != '\0';
    };
    while (remains()) {
        pos = ReadCommandLineToken(pos, token, kTokenSize);
        tokens.emplace_back(token);
    }
    ParseCommandArguments(tokens);
}

void ParseCommandArguments(const std::vector<std::string>& tokens) {
    g_DebugMode = false;
    g_ExtCallsOff = false;
    g_IORecordFlag = false;
    g_IOPlaybackFlag = false;
    g_InAWindow = false;
    g_CodeRunFlag = true;
    g_DebugOverlayFlags = 0;
    g_DebuggerPort = 0;
    g_DebuggerPingPort = 0;
    g_DebuggerWait = false;
    for (int32_t i = 0; i < g_ArgumentCount; ++i) MemoryManager::Free(g_Arguments[i]);
    g_ArgumentCount = 0;

    size_t at = 0;
    // Reads the next token (an option's value): empty at the end of the line.
    // An empty token is a token of its own: kept in the list and read past,
    // never the end of the line.
    auto next = [&]() -> const char* {
        if (at >= tokens.size()) return "";
        AddArgument(tokens[at].c_str());
        return tokens[at++].c_str();
    };
    auto remains = [&]() { return at < tokens.size(); };
    while (remains()) {
        const char* t = next();
        if (Is(t, "-debug")) {
            // Only when no game file is known yet.
            if (g_GameFile == nullptr) {
                g_DebugMode = true;
                g_DebugOverlayFlags = 2;
            }
        } else if (Is(t, "-trace")) {
            g_Trace = true;
        } else if (Is(t, "-ext")) {
            g_ExtCallsOff = true;
        } else if (Is(t, "-noerrors")) {
            g_ShowErrors = false;
        } else if (Is(t, "-oldexec")) {
            g_CodeRunFlag = false;
        } else if (Is(t, "-noaudio")) {
            g_NoAudio = true;
        } else if (Is(t, "-inawindow")) {
            g_InAWindow = true;
        } else if (Is(t, "-game")) {
            SetText(g_GameFile, next());
        } else if (Is(t, "-exit")) {
            SetText(g_ExitGameFile, next());
        } else if (Is(t, "-dir")) {
            SetText(g_DirOption, next());
        } else if (Is(t, "-record")) {
            // One file name for both: the later option's file is the one used.
            g_IORecordFlag = true;
            CopyName(g_IORecordFileName, next());
        } else if (Is(t, "-steam")) {
            g_SteamOff = true;
        } else if (Is(t, "-software")) {
            g_SoftwareVertexProcessing = true;
        } else if (Is(t, "-intel")) {
            g_IntelWorkarounds = true;
        } else if (Is(t, "-audiodebug")) {
            g_DebugOverlayFlags |= 0x10;
        } else if (Is(t, "-networkdebug")) {
            g_NetworkDebug = true;
        } else if (Is(t, "-vanillaGFX")) {
            g_VanillaGFX = true;
        } else if (Is(t, "-playback")) {
            g_IOPlaybackFlag = true;
            CopyName(g_IORecordFileName, next());
        } else if (Is(t, "-output")) {
            CopyName(g_OutputFileName, next());
            g_OutputFileGiven = true;
        } else if (Is(t, "-debugoutput")) {
            CopyName(g_DebugOutputFileName, next());
            g_DebugOutputFileGiven = true;
        } else if (Is(t, "-headless")) {
            g_Headless = true;
        } else if (Is(t, "-debugport")) {
            g_DebuggerPort = ReadDecimal(next());
        } else if (Is(t, "-debugping")) {
            g_DebuggerPingPort = ReadDecimal(next());
        } else if (Is(t, "-debugwait")) {
            g_DebuggerWait = true;
        } else if (Is(t, "-profiledump")) {
            SetText(g_ProfileDumpFile, next());
            g_ProfileDumpInterval = ReadDecimal(next());
        } else if (std::strncmp(t, "ksplayer:", 9) == 0) {
            SetLaunchArgs(t);
        } else if (Is(t, "-sleepmargin")) {
            g_SleepMargin = ReadDecimal(next());
            g_SleepMarginGiven = true;
        } else if (Is(t, "-multivb")) {
            g_VertexBufferMethod = 1;
            g_VertexBufferMethodGiven = true;
        } else if (Is(t, "-novb")) {
            g_NoVertexBuffers = true;
            g_VertexBufferMethodGiven = true;
        } else if (Is(t, "-compresstextures")) {
            g_CompressTextures = true;
        } else if (Is(t, "-manualvsync")) {
            g_AlternateSync = true;
            g_AlternateSyncGiven = true;
        } else if (Is(t, "-nodirectinput")) {
            g_NoDirectInput = true;
        }
    }
}
