// The sound rows of the "Resource.." group: whether a sound exists, its name,
// kind and preload flag, and sounds added, replaced and deleted at run time.
// With the audio engine in use the older sound table is empty: the queries
// answer from the engine where it knows the answer, the changers do nothing.
#pragma once

void InitSoundAssetFunctions();
