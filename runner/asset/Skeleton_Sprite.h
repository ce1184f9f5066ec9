// The skeleton data a skeleton sprite owns: its atlas and skeleton data,
// loaded from the container's entry (texts stored scrambled, one embedded
// PNG for the atlas pages) or from a ".json" file with its ".atlas" beside
// it, and the queries the skeleton built-ins make of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "asset/Skeleton_Kit.h"

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
    ~CSkeletonSprite() { Free(); }

    std::unique_ptr<CSkAtlas> atlas;
    std::unique_ptr<CSkSkeletonData> data;

    // From a container entry: `json` holds the scrambled JSON text, then the
    // scrambled atlas text, then the PNG (lengths as given). The texts are
    // unscrambled into copies; the entry's bytes stay as they are.
    bool LoadFromData(const uint8_t* json, uint32_t jsonLength, uint32_t atlasLength, uint32_t textureLength,
                      uint32_t textureWidth, uint32_t textureHeight);
    bool LoadFromFile(const char* path);
    bool LoadFromFiles(const std::string& base, const std::string& folder);
    bool IsLoaded() const { return atlas != nullptr && data != nullptr; }
    void Free();

    // Lists and maps by data-structure index; false when the bone or the map does not exist.
    void GetAnimationList(int32_t list) const;
    void GetSkinList(int32_t list) const;
    void GetSlotData(int32_t list) const;
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    float GetAnimationDuration(const char* name) const;
};

// The key stream of the stored texts: each byte is stored as (byte + key) and
// read back as (stored - key), the keys restarting for each text.
void Skeleton_Scramble(uint8_t* bytes, size_t length);
void Skeleton_Unscramble(uint8_t* bytes, size_t length);

// A whole file in binary mode, or false when it cannot be opened.
bool Skeleton_ReadFile(const std::string& path, std::string* bytes);

// A map's value under a text key as a real (false when the map or key is missing), and setting one.
bool Skeleton_MapReal(int32_t map, const char* key, float* out);
void Skeleton_MapSetReal(int32_t map, const char* key, double value);
void Skeleton_MapSetText(int32_t map, const char* key, const char* text);
