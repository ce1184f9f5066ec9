/*
 * Saves the step side of the input as one fixed-size record per step and loads such records back
 * over it. IO_RecordOpen picks the mode and opens the one file handle that the write and read
 * functions share. IO_RecordEncode and IO_RecordDecode walk the same fields in the same order, low
 * byte first, so a change to one must be made in the other, in the offsets of Plausible and in
 * IO_RECORD_SIZE. A failed write closes the file, while the end of the data or a bad record sets
 * g_PlaybackEnded; either way later steps do nothing until the next IO_RecordOpen.
 */
#include "input/IO_Record.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "data/File_Area.h"
#include "input/IO_Main.h"

bool g_IORecordFlag = false;
bool g_IOPlaybackFlag = false;
char g_IORecordFileName[4096] = "";

namespace {

FILE* g_File = nullptr;
int32_t g_PlaybackStep = 0;  // records read so far
// Stops further reads but does not affect IO_PlaybackActive, which keeps answering true after the
// end.
bool g_PlaybackEnded = false;

// Appends at a moving pointer without checking for room, so the target must hold IO_RECORD_SIZE
// bytes.
class Writer {
public:
    explicit Writer(uint8_t* out) : p_(out) {}
    void Bytes(const void* data, size_t n) {
        std::memcpy(p_, data, n);
        p_ += n;
    }
    void U16(uint16_t v) {
        *p_++ = static_cast<uint8_t>(v);
        *p_++ = static_cast<uint8_t>(v >> 8);
    }
    void I32(int32_t v) {
        // Going through unsigned keeps the bit pattern of negative values: -2 is written as FE FF
        // FF FF.
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) *p_++ = static_cast<uint8_t>(u >> (8 * i));
    }

private:
    uint8_t* p_;
};

class Reader {
public:
    explicit Reader(const uint8_t* in) : p_(in) {}
    void Bytes(void* data, size_t n) {
        std::memcpy(data, p_, n);
        p_ += n;
    }
    uint16_t U16() {
        uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return v;
    }
    int32_t I32() {
        uint32_t u = 0;
        // The byte is widened before the shift, so the top byte never moves into the sign bit of
        // an int. The bytes 2C 01 00 00 give 300.
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p_[i]) << (8 * i);
        p_ += 4;
        return static_cast<int32_t>(u);
    }

private:
    const uint8_t* p_;
};

bool Flags(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] > 1) return false;
    }
    return true;
}

// What every record written by this runner holds: 0/1 flags, keys 0..255,
// buttons 0..3. A file of another layout fails these almost at once.
bool Plausible(const uint8_t* r) {
    // Offsets follow the encoding order: 2 bytes of last character and 1025 units of 2 bytes make
    // 2052, two keys lead to 2060, three tables of 256 to 2828, and twenty 4-byte buttons to 2908.
    Reader in(r + 2052);
    int32_t lastKey = in.I32();
    int32_t currentKey = in.I32();
    if (lastKey < 0 || lastKey > 255 || currentKey < 0 || currentKey > 255) return false;
    if (!Flags(r + 2060, 3 * IO_KEY_COUNT)) return false;
    Reader buttons(r + 2828);
    for (int i = 0; i < 2 * IO_MOUSE_DEVICES; ++i) {
        int32_t b = buttons.I32();
        if (b < 0 || b > IO_MOUSE_BUTTONS) return false;
    }
    return Flags(r + 2908, 3 * IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS + 2 * IO_MOUSE_DEVICES);
}

// The reported count covers applied records only, so a bad fourth record reports 3 steps. The file
// stays open until IO_RecordClose.
void StopPlayback(const char* why) {
    rel_csol->Output("Input playback of \"%s\" stopped after %d steps: %s\n", g_IORecordFileName, g_PlaybackStep, why);
    g_PlaybackEnded = true;
}

}  // namespace

void IO_RecordEncode(uint8_t* record) {
    Writer out(record);
    out.U16(g_IOLastChar);
    for (uint16_t unit : g_IOTypedText) out.U16(unit);
    out.I32(g_IOLastKey);
    out.I32(g_IOCurrentKey);
    out.Bytes(g_IOKeyHeld, IO_KEY_COUNT);
    // Released comes before pressed, for keys and mouse alike, unlike the order of the
    // declarations.
    out.Bytes(g_IOKeyReleased, IO_KEY_COUNT);
    out.Bytes(g_IOKeyPressed, IO_KEY_COUNT);
    for (int32_t b : g_IOLastMouseButton) out.I32(b);
    for (int32_t b : g_IOCurrentMouseButton) out.I32(b);
    out.Bytes(g_IOMouseHeld, sizeof g_IOMouseHeld);
    out.Bytes(g_IOMouseReleased, sizeof g_IOMouseReleased);
    out.Bytes(g_IOMousePressed, sizeof g_IOMousePressed);
    out.Bytes(g_IOWheelUp, sizeof g_IOWheelUp);
    out.Bytes(g_IOWheelDown, sizeof g_IOWheelDown);
    out.I32(g_IOCursorScreenX);
    out.I32(g_IOCursorScreenY);
    out.I32(g_IORecordedMouseX);
    out.I32(g_IORecordedMouseY);
}

bool IO_RecordDecode(const uint8_t* record) {
    if (!Plausible(record)) return false;
    Reader in(record);
    g_IOLastChar = in.U16();
    for (uint16_t& unit : g_IOTypedText) unit = in.U16();
    // The text ends within the buffer whatever the file says.
    g_IOTypedText[IO_TEXT_UNITS - 1] = 0;
    g_IOLastKey = in.I32();
    g_IOCurrentKey = in.I32();
    in.Bytes(g_IOKeyHeld, IO_KEY_COUNT);
    in.Bytes(g_IOKeyReleased, IO_KEY_COUNT);
    in.Bytes(g_IOKeyPressed, IO_KEY_COUNT);
    for (int32_t& b : g_IOLastMouseButton) b = in.I32();
    for (int32_t& b : g_IOCurrentMouseButton) b = in.I32();
    in.Bytes(g_IOMouseHeld, sizeof g_IOMouseHeld);
    in.Bytes(g_IOMouseReleased, sizeof g_IOMouseReleased);
    in.Bytes(g_IOMousePressed, sizeof g_IOMousePressed);
    in.Bytes(g_IOWheelUp, sizeof g_IOWheelUp);
    in.Bytes(g_IOWheelDown, sizeof g_IOWheelDown);
    g_IOCursorScreenX = in.I32();
    g_IOCursorScreenY = in.I32();
    g_IORecordedMouseX = in.I32();
    g_IORecordedMouseY = in.I32();
    return true;
}

void IO_RecordOpen() {
    // A handle left from an earlier run is closed first. If neither mode is asked for or the name
    // is empty, g_File then stays null and the step functions return at once.
    IO_RecordClose();
    g_PlaybackStep = 0;
    g_PlaybackEnded = false;
    if (!(g_IORecordFlag || g_IOPlaybackFlag) || g_IORecordFileName[0] == '\0') return;
    if (g_IOPlaybackFlag) {
        g_IORecordFlag = false;
        g_File = FOpenUtf8(g_IORecordFileName, "rb");
    } else {
        // This mode empties an existing file of the same name.
        g_File = FOpenUtf8(g_IORecordFileName, "w+b");
    }
    if (g_File == nullptr) {
        rel_csol->Output("Input %s file \"%s\" cannot be opened\n", g_IOPlaybackFlag ? "playback" : "recording",
                         g_IORecordFileName);
        return;
    }
    // Without a stdio buffer each record goes to the system as it is written, so a crash of the
    // game does not lose the steps before it.
    std::setvbuf(g_File, nullptr, _IONBF, 0);
}

void IO_RecordClose() {
    if (g_File != nullptr) std::fclose(g_File);
    g_File = nullptr;
}

// Needs an open file, unlike IO_PlaybackActive, so it turns false once a failed write has closed
// the recording.
bool IO_RecordActive() { return g_IORecordFlag && !g_IOPlaybackFlag && g_File != nullptr; }
bool IO_PlaybackActive() { return g_IOPlaybackFlag; }

void IO_RecordWriteStep() {
    if (g_File == nullptr || g_IOPlaybackFlag) return;
    uint8_t record[IO_RECORD_SIZE];
    IO_RecordEncode(record);
    if (std::fwrite(record, 1, sizeof record, g_File) != sizeof record) {
        rel_csol->Output("Input recording into \"%s\" failed; recording stopped\n", g_IORecordFileName);
        IO_RecordClose();
        return;
    }
    std::fflush(g_File);
}

void IO_PlaybackReadStep() {
    if (g_File == nullptr || g_PlaybackEnded) return;
    uint8_t record[IO_RECORD_SIZE];
    size_t got = std::fread(record, 1, sizeof record, g_File);
    // Nothing read means the file ended exactly between records: 6068 bytes play two steps and the
    // third read ends here.
    if (got == 0) {
        g_PlaybackEnded = true;  // a clean end: held input stays as last recorded
        return;
    }
    // A record cut short is not applied: half a record would hold keys down
    // that the recorded run never held.
    if (got < sizeof record) {
        StopPlayback("the file ends inside a step record");
        return;
    }
    if (!IO_RecordDecode(record)) {
        StopPlayback("the file is not an input recording of this runner");
        return;
    }
    // The recorded position also drives the mouse the game reads and the
    // mouse pointer, so that a recorded click lands where it was made.
    g_IOMouseX[0] = g_PointerCurrent[0].x = g_IORecordedMouseX;
    g_IOMouseY[0] = g_PointerCurrent[0].y = g_IORecordedMouseY;
    ++g_PlaybackStep;
}
