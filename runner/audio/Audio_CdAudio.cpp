/*
 * Runs CD audio through short text commands such as "play cdaudio from 2 to 4". A command goes
 * through Mci_SendString, which checks it with Mci_Check and only then passes it to the installed
 * driver. The CdAudio operations build on that: they open the device, test for a disc, send their
 * request and parse the text left in the one shared reply buffer. A reply must therefore be read
 * before the next command is sent, including commands sent by a nested helper. Operations that
 * need millisecond times switch the device's time format and afterwards put back tmsf, which the
 * track-based operations rely on.
 */
#include "audio/Audio_CdAudio.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The standing driver: the grammar holds, but no drive answers.
int32_t NoDrive(const char*, char* reply, int32_t size) {
    if (size > 0) reply[0] = '\0';
    return MCI_ERROR_NOT_READY;
}

// Never null: Mci_SetDriver puts NoDrive back when it is given null, so Mci_SendString calls it
// without a test.
MciDriver g_MciDriver = NoDrive;

// One reply shared by every CD operation (each overwrites the last), and the command text built with numbers.
char g_CdReply[20];
char g_CdCommand[256];

// Splits on any white space and lower-cases each word, so "PLAY  CdAudio" checks the same as "play
// cdaudio". Only the check sees this copy; the driver receives the caller's original text.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p) {
        if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p))) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
    return words;
}

bool IsNumber(const std::string& w) {
    // Digits only, one to ten of them. A sign is refused, so a command built from a negative
    // number fails the syntax check and does not reach the driver.
    if (w.empty() || w.size() > 10) return false;
    for (char c : w)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A position: milliseconds, or up to four colon-separated fields (track:minute:second:frame).
bool IsPosition(const std::string& w) {
    size_t fields = 0, start = 0;
    for (;;) {
        const size_t colon = w.find(':', start);
        // With no colon left, the count passed to substr is huge and is cut at the end of the
        // word. A trailing colon, as in "3:", leaves an empty last field, which IsNumber refuses.
        if (!IsNumber(w.substr(start, colon - start))) return false;
        ++fields;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return fields <= 4;
}

bool Is(const std::vector<std::string>& w, size_t at, std::initializer_list<const char*> words) {
    // The length test comes first so that the comparison below cannot index past the last word.
    if (w.size() < at + words.size()) return false;
    for (const char* word : words)
        if (w[at++] != word) return false;
    return true;
}

// Whether the words from `at` form the rest of the verb's grammar (a trailing "wait" is taken off first).
bool RestFits(const std::string& verb, std::vector<std::string> w, size_t at) {
    // The words are taken by value, so dropping "wait" does not disturb the caller's list, whose
    // first word is still passed as the verb.
    if (w.size() > at && w.back() == "wait") w.pop_back();
    // Cannot wrap below zero: Mci_Check has made sure of at least two words before it calls this
    // with `at` 2, and "wait" is removed only beyond that point.
    const size_t n = w.size() - at;
    if (verb == "open" || verb == "close" || verb == "stop" || verb == "pause") return n == 0;
    if (verb == "status") {
        if (n == 2 && Is(w, at, {"media", "present"})) return true;
        if (n == 3 && Is(w, at, {"number", "of", "tracks"})) return true;
        if (n == 1 && (w[at] == "mode" || w[at] == "position" || w[at] == "length")) return true;
        return n == 3 && Is(w, at, {"length", "track"}) && IsNumber(w[at + 2]);
    }
    if (verb == "set") {
        if (n == 3 && Is(w, at, {"time", "format"}))
            return w[at + 2] == "tmsf" || w[at + 2] == "ms" || w[at + 2] == "milliseconds";
        return n == 2 && w[at] == "door" && (w[at + 1] == "open" || w[at + 1] == "closed");
    }
    if (verb == "seek") return n == 2 && w[at] == "to" && IsPosition(w[at + 1]);
    if (verb == "play") {
        // Both parts are optional but ordered. "play cdaudio", "play cdaudio to 5" and "play
        // cdaudio from 2 to 5" all end with i at the word count; "to 5 from 2" leaves two words
        // over and is refused.
        size_t i = at;
        if (i + 1 < w.size() && w[i] == "from" && IsPosition(w[i + 1])) i += 2;
        if (i + 1 < w.size() && w[i] == "to" && IsPosition(w[i + 1])) i += 2;
        return i == w.size();
    }
    return false;
}

int32_t Send(const char* command) { return Mci_SendString(command, g_CdReply, sizeof g_CdReply); }

int32_t ReplyNumber() { return static_cast<int32_t>(std::strtol(g_CdReply, nullptr, 10)); }

bool Playing() { return CdAudioIsPlaying(); }

}  // namespace

int32_t Mci_Check(const char* command, std::string* why) {
    // The checks run from verb to device to the remaining words, so the code returned belongs to
    // the first one that fails. `why` may be null, and it is not touched on success.
    const std::vector<std::string> w = Words(command != nullptr ? command : "");
    static const char* const kVerbs[] = {"open", "close", "status", "set", "play", "seek", "stop", "pause"};
    bool known = false;
    for (const char* verb : kVerbs) known = known || (!w.empty() && w[0] == verb);
    if (!known) {
        if (why != nullptr) *why = w.empty() ? "empty command" : "unknown command '" + w[0] + "'";
        return MCI_ERROR_SYNTAX;
    }
    if (w.size() < 2) {
        if (why != nullptr) *why = "no device named";
        return MCI_ERROR_SYNTAX;
    }
    if (w[1] != "cdaudio") {
        if (why != nullptr) *why = "unknown device '" + w[1] + "'";
        return MCI_ERROR_NO_DEVICE;
    }
    if (!RestFits(w[0], w, 2)) {
        if (why != nullptr) *why = "malformed " + w[0] + " command";
        return MCI_ERROR_SYNTAX;
    }
    return 0;
}

int32_t Mci_SendString(const char* command, char* reply, int32_t size) {
    if (size > 0) reply[0] = '\0';
    // The reply was emptied before this check, so a rejected command cannot leave an earlier
    // answer behind for the caller to read.
    if (int32_t error = Mci_Check(command, nullptr)) return error;
    const int32_t error = g_MciDriver(command, reply, size);
    // Terminates the reply whatever the driver wrote, since the callers go on to use strcmp,
    // strchr and strtol on it.
    if (size > 0) reply[size - 1] = '\0';
    return error;
}

void Mci_SetDriver(MciDriver driver) { g_MciDriver = driver != nullptr ? driver : NoDrive; }

std::string Mci_Command(const char* command) {
    // Uses its own buffer, so a command sent by the game does not overwrite the reply shared by
    // the CD operations. The error code is dropped, and a rejected command reads as an empty
    // string.
    char reply[256] = {};
    Mci_SendString(command, reply, sizeof reply);
    return reply;
}

// ---- CD operations ---------------------------------------------------------------

int32_t CdAudioReopen() {
    Send("close cdaudio");
    return Send("open cdaudio");
}

bool CdAudioPresent() {
    Send("open cdaudio");
    Send("status cdaudio media present");
    // The comparison is exact and case-sensitive. An error leaves the reply empty, which counts as
    // no disc.
    return std::strcmp(g_CdReply, "true") == 0;
}

int32_t CdAudioTrackCount() {
    Send("open cdaudio");
    if (!CdAudioPresent()) return 0;
    // Must follow the presence test, because that test overwrites the shared reply with "true" or
    // its failure.
    Send("status cdaudio number of tracks");
    return ReplyNumber();
}

bool CdAudioIsPlaying() {
    Send("open cdaudio");
    if (!CdAudioPresent()) return false;
    Send("status cdaudio mode");
    return std::strcmp(g_CdReply, "playing") == 0;
}

bool CdAudioIsPaused() {
    Send("open cdaudio");
    if (!CdAudioPresent()) return false;
    Send("status cdaudio mode");
    // A stopped disc counts as paused too, so this is not simply the opposite of CdAudioIsPlaying
    // for every mode the drive may report.
    return std::strcmp(g_CdReply, "paused") == 0 || std::strcmp(g_CdReply, "stopped") == 0;
}

int32_t CdAudioCurrentTrack() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!CdAudioPresent()) return 0;
    Send("status cdaudio position");
    // In tmsf format the position starts with the track, so "03:01:20:00" gives "03" and then 3. A
    // one-digit track gives "3:", where strtol stops at the colon. The second character is read
    // only when the first is not the terminator.
    char track[3] = {g_CdReply[0], g_CdReply[0] != '\0' ? g_CdReply[1] : '\0', '\0'};
    return static_cast<int32_t>(std::strtol(track, nullptr, 10));
}

int32_t CdAudioLength() {
    Send("open cdaudio");
    Send("set cdaudio time format ms wait");
    int32_t length = 0;
    if (CdAudioPresent()) {
        Send("status cdaudio length wait");
        // The number is taken before the format is put back, because the next Send clears the
        // shared reply.
        length = ReplyNumber();
        Send("set cdaudio time format tmsf wait");
    }
    return length;
}

int32_t CdAudioTrackLength(int32_t track) {
    Send("open cdaudio");
    // Tracks count from 1. Without a disc the track count is 0, so any track number ends here with
    // 0.
    if (track < 1 || track > CdAudioTrackCount()) return 0;
    Send("set cdaudio time format milliseconds wait");
    int32_t length = 0;
    if (CdAudioPresent()) {
        std::snprintf(g_CdCommand, sizeof g_CdCommand, "status cdaudio length track %d", track);
        Send(g_CdCommand);
        length = ReplyNumber();
    }
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CdAudioPosition() {
    Send("open cdaudio");
    Send("set cdaudio time format milliseconds wait");
    int32_t position = 0;
    if (CdAudioPresent()) {
        Send("status cdaudio position");
        position = ReplyNumber();
    }
    Send("set cdaudio time format tmsf wait");
    return position;
}

int32_t CdAudioTrackPosition() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!CdAudioPresent()) return 0;
    Send("status cdaudio position");
    // tt:mm:ss:ff — the two characters after the first colon are minutes, after the second seconds.
    const char* first = std::strchr(g_CdReply, ':');
    const char* second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
    if (second == nullptr) return 0;
    // For "02:01:30:00" the first colon is followed by "01" and the second by "30", which gives
    // 60000 + 30000 = 90000 ms. The frame field is not counted.
    const char minutes[3] = {first[1], first[1] != '\0' ? first[2] : '\0', '\0'};
    const char seconds[3] = {second[1], second[1] != '\0' ? second[2] : '\0', '\0'};
    return static_cast<int32_t>(std::strtol(minutes, nullptr, 10) * 60000 + std::strtol(seconds, nullptr, 10) * 1000);
}

void CdAudioPlay(int32_t first, int32_t last) {
    if (!CdAudioPresent()) return;
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    // The end of a play is the start of the track after `last`: tracks 2 to 4 of a ten-track disc
    // become "from 2 to 5". When `last` is the final track or beyond, no such start exists, so the
    // end is left out and the disc plays on.
    if (last < CdAudioTrackCount()) std::snprintf(g_CdCommand, sizeof g_CdCommand, "play cdaudio from %d to %d", first, last + 1);
    else std::snprintf(g_CdCommand, sizeof g_CdCommand, "play cdaudio from %d", first);
    Send(g_CdCommand);
}

void CdAudioStop() {
    if (CdAudioPresent()) Send("stop cdaudio");
}
void CdAudioPause() {
    if (CdAudioPresent()) Send("pause cdaudio");
}
void CdAudioResume() {
    if (CdAudioPresent()) Send("play cdaudio");
}

void CdAudioSetPosition(int32_t milliseconds) {
    if (!CdAudioPresent()) return;
    Send("set cdaudio time format milliseconds wait");
    // Playing sends commands of its own, which replace the shared reply but not g_CdCommand. A
    // playing disc is restarted at the new place; otherwise it is only moved there.
    const char* form = Playing() ? "play cdaudio from %d" : "seek cdaudio to %d";
    std::snprintf(g_CdCommand, sizeof g_CdCommand, form, milliseconds);
    Send(g_CdCommand);
    Send("set cdaudio time format tmsf");
}

void CdAudioSetTrackPosition(int32_t milliseconds) {
    if (!CdAudioPresent()) return;
    const int32_t track = CdAudioCurrentTrack();
    if (track <= 0) return;
    char position[64];
    // Builds track:minute:second, so track 3 at 95000 ms becomes "3:1:35". Anything below a whole
    // second is dropped.
    std::snprintf(position, sizeof position, "%d:%d:%d", track, milliseconds / 60000, (milliseconds % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    std::snprintf(g_CdCommand, sizeof g_CdCommand, "%s%s", Playing() ? "play cdaudio from " : "seek cdaudio to ",
                  position);
    Send(g_CdCommand);
    Send("set cdaudio time format tmsf");
}

void CdAudioOpenDoor() {
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void CdAudioCloseDoor() {
    Send("open cdaudio");
    Send("set cdaudio door closed");
}
