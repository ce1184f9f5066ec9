// Recording the step side of the input state to a file once per step, and
// playing such a file back in place of live input ("-record", "-playback").
#pragma once

#include <cstdint>

// Bytes of one step record; a recording holds nothing else.
constexpr int32_t IO_RECORD_SIZE = 3034;

// Set from the command line before start-up; the later option's file name wins.
extern bool g_IORecordFlag;
extern bool g_IOPlaybackFlag;
extern char g_IORecordFileName[4096];

// Opens the file asked for (playback wins over recording); called by IO_Init.
void IO_RecordOpen();
void IO_RecordClose();
bool IO_RecordActive();
// True while playback was asked for, even when its file could not be opened
// or has ended: live input is then never taken.
bool IO_PlaybackActive();
void IO_RecordWriteStep();
void IO_PlaybackReadStep();

// One step record in the file's layout, from and into the step side.
void IO_RecordEncode(uint8_t* record);
// False (and nothing changed) when the bytes are not a step record.
bool IO_RecordDecode(const uint8_t* record);
