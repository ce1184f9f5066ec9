/*
 * Splits the command line into tokens and turns the options it knows into the run's global
 * settings. ParseCommandLine pulls one token at a time through a cursor, and an option that takes
 * a value pulls its value from the same cursor. Tokens that match no option are passed over.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Timing.h"
#include "shell/IO_Record.h"
#include "shell/Joystick_Events.h"
#include "shell/RunSettings.h"

namespace {

constexpr int kTokenSize = 4096;

// dest must hold at least kTokenSize bytes, since that is the bound given to snprintf, whatever
// the real array size.
void CopyName(char* dest, const char* text) {
    std::snprintf(dest, kTokenSize, "%s", text);
}

// Leading decimal digits (after blanks and a sign), 0 when there are none;
// out-of-range values saturate instead of overflowing.
int ReadDecimal(const char* text) {
    // strtoll itself saturates at the long long range, so the two checks below see every overflow:
    // 3000000000 becomes 2147483647.
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

}  // namespace

const char* ReadCommandLineToken(const char* pos, char* token, int tokenSize) {
    // The unsigned cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative
    // and splitting a token.
    auto below = [](char c) { return static_cast<unsigned char>(c) < '!'; };
    while (*pos != '\0' && below(*pos)) ++pos;
    int n = 0;
    bool quoted = false;
    for (; *pos != '\0'; ++pos) {
        // Quotes are dropped and only switch blank splitting off and on, so "my file.txt" in
        // quotes yields one token with its space.
        if (*pos == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && below(*pos)) break;
        // A token longer than the buffer is cut.
        if (n < tokenSize - 1) token[n++] = *pos;
    }
    // Needs tokenSize of at least 1. The returned position is on the ending blank or terminator,
    // where the next call resumes.
    token[n] = '\0';
    return pos;
}

void ParseCommandLine(const char* text) {
    // Set ahead of the null check, so a run without a command line gets it too.
    g_CodeRunFlag = true;
    static char token[kTokenSize];
    if (text == nullptr) return;
    const char* pos = text;
    auto next = [&]() {
        pos = ReadCommandLineToken(pos, token, kTokenSize);
        return token;
    };
    while (*pos != '\0') {
        const char* t = next();
        // Trailing blanks leave an empty token, which ends the loop.
        if (*t == '\0') break;
        if (std::strcmp(t, "-trace") == 0) {
            g_Trace = true;
        } else if (std::strcmp(t, "-noerrors") == 0) {
            g_ShowErrors = false;
        } else if (std::strcmp(t, "-oldexec") == 0) {
            g_CodeRunFlag = false;
        } else if (std::strcmp(t, "-output") == 0) {
            CopyName(g_OutputFileName, next());
            g_OutputFileGiven = true;
        } else if (std::strcmp(t, "-debugoutput") == 0) {
            CopyName(g_DebugOutputFileName, next());
            g_DebugOutputFileGiven = true;
        } else if (std::strcmp(t, "-headless") == 0) {
            g_Headless = true;
        } else if (std::strcmp(t, "-sleepmargin") == 0) {
            g_SleepMargin = ReadDecimal(next());
            g_SleepMarginGiven = true;
        } else if (std::strcmp(t, "-record") == 0 || std::strcmp(t, "-playback") == 0) {
            // One file name for both: the later option's file is the one used.
            (t[1] == 'r' ? g_IORecordFlag : g_IOPlaybackFlag) = true;
            // next() overwrites the buffer t points to, so t[1] has to be read before this call.
            CopyName(g_IORecordFileName, next());
        } else if (std::strcmp(t, "-nodirectinput") == 0) {
            g_NoDirectInput = true;
        } else if (std::strcmp(t, "-game") == 0 || std::strcmp(t, "-exit") == 0 || std::strcmp(t, "-dir") == 0) {
            next();  // the value belongs to the option, never read as an option itself
        } else if (std::strcmp(t, "-profiledump") == 0) {
            next();
            next();
        }
    }
}
