// The "Sound.." group of built-ins: the legacy sound_* built-ins, the cd_*
// built-ins and MCI_command (Function_Sound.cpp), then the audio_* built-ins.
#pragma once

void InitAudioFunctions();
void InitSoundFunctions();
