// CD audio over a command-string service in the manner of MCI ("play cdaudio
// from 2 to 4"). This system has no such service and no CD drive behind one:
// every command is checked strictly against the grammar the CD operations use
// and then handed to a driver; the standing driver answers as a machine with
// no drive (an error and an empty reply), so queries read 0 or false and the
// operations that need a disc send nothing after the presence test. A driver
// can be installed in its place (a test's simulated drive).
#pragma once

#include <cstdint>
#include <string>

// Error codes of the service (0 success).
constexpr int32_t MCI_ERROR_SYNTAX = 1;         // not a command of the grammar
constexpr int32_t MCI_ERROR_NO_DEVICE = 2;      // a device other than cdaudio
constexpr int32_t MCI_ERROR_NOT_READY = 3;      // no drive behind the device

// Sends one command whose syntax has been checked: the error code, the reply in reply (size bytes, terminated).
using MciDriver = int32_t (*)(const char* command, char* reply, int32_t size);

// Checks a command against the grammar: 0, or the error code with the reason in `why`.
int32_t Mci_Check(const char* command, std::string* why);
// Checks and sends a command; a rejected command gets an empty reply.
int32_t Mci_SendString(const char* command, char* reply, int32_t size);
// Installs a driver (null: the standing one, with no drive).
void Mci_SetDriver(MciDriver driver);

// The operations behind the cd_* built-ins. Times are in milliseconds.
int32_t CdAudioReopen();
bool CdAudioPresent();
int32_t CdAudioTrackCount();
bool CdAudioIsPlaying();
bool CdAudioIsPaused();
int32_t CdAudioCurrentTrack();
int32_t CdAudioLength();
int32_t CdAudioTrackLength(int32_t track);
int32_t CdAudioPosition();
int32_t CdAudioTrackPosition();
void CdAudioPlay(int32_t first, int32_t last);
void CdAudioStop();
void CdAudioPause();
void CdAudioResume();
void CdAudioSetPosition(int32_t milliseconds);
void CdAudioSetTrackPosition(int32_t milliseconds);
void CdAudioOpenDoor();
void CdAudioCloseDoor();

// MCI_command: sends the text unchanged and answers the reply (at most 255 characters).
std::string Mci_Command(const char* command);
