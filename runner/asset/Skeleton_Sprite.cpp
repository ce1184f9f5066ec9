// Skeleton data of a skeleton sprite, its page textures and its queries.
#include "asset/Skeleton_Sprite.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "core/TypedValue_Convert.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/File_Area.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"

namespace {

// The PNG of the container entry being read: every page of its atlas takes it.
struct SkPendingTexture {
    // Borrowed from the caller's entry and not owned. A non-null pointer is also the switch that
    // makes Skeleton_CreatePageTexture use this picture and not a file.
    const uint8_t* png = nullptr;
    uint32_t length = 0;
    uint32_t width = 0, height = 0;
};
// Passes the PNG to the page creation without going through the atlas reader's parameters.
// LoadFromData sets it before reading the texts and empties it straight after, so it must not be
// relied on outside that span.
SkPendingTexture g_PendingTexture;

constexpr uint8_t SkkScrambleSeed = 0x5A;
// The cast keeps the low eight bits, so the keys wrap modulo 256: from 90 comes 90 * 13 + 7 =
// 1177, kept as 153, and from 153 comes 1996, kept as 204.
uint8_t SkNextKey(uint8_t key) { return uint8_t(key * 13u + 7u); }

// Returns the new page's id, or -1 for empty input, a failed decode or a page that could not be
// made. The size can be written even when page creation fails, so callers test the id before using
// it.
int32_t SkPageFromPng(const uint8_t* png, uint32_t length, int32_t* width, int32_t* height) {
    if (png == nullptr || length == 0) return -1;
    int32_t w = 0, h = 0;
    const uint8_t* pixels = Image_DecodePNG(png, length, &w, &h, false);
    int32_t id = -1;
    if (pixels != nullptr && w > 0 && h > 0) {
        id = TexturePage_CreateFromPixels(w, h, pixels, uint32_t(w) * uint32_t(h) * 4u);
        *width = w;
        *height = h;
    }
    // Runs after the pixels have been handed to the page and on the failed path too, so the
    // decoder is released whatever the outcome of the decode.
    Image_ReleasePNGDecoder();
    return id < 0 ? -1 : id;
}

// Lets a unique_ptr hold a buffer from the file readers: it goes back through MemoryManager, not
// through delete.
struct SkFreeBlock {
    void operator()(uint8_t* p) const { MemoryManager::Free(p); }
};

CDS_List* SkListAt(int32_t index) { return DS_GetList(index); }

void SkAddText(CDS_List* list, const std::string& text) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_MakeString(v, text.c_str());
    list->Add(v);
    DS_ReleaseValue(v);
}

}  // namespace

// Works in place and byte by byte; the sum wraps modulo 256, so no length is added. With the first
// key 90, a first byte of 123 is stored as 213, and Skeleton_Unscramble gets 213 - 90 = 123 back.
void Skeleton_Scramble(uint8_t* bytes, size_t length) {
    uint8_t key = SkkScrambleSeed;
    for (size_t i = 0; i < length; ++i, key = SkNextKey(key)) bytes[i] = uint8_t(bytes[i] + key);
}

// Must walk the same keys from the same seed as Skeleton_Scramble, so a text has to be passed
// whole from its first byte; starting in the middle would subtract the wrong keys.
void Skeleton_Unscramble(uint8_t* bytes, size_t length) {
    uint8_t key = SkkScrambleSeed;
    for (size_t i = 0; i < length; ++i, key = SkNextKey(key)) bytes[i] = uint8_t(bytes[i] - key);
}

bool Skeleton_ReadFile(const std::string& path, std::string* bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    // Cleared only once the file is open, so a failed open leaves the caller's string as it was.
    // An empty file gives an empty string and true.
    bytes->clear();
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes->append(chunk, n);
    std::fclose(f);
    return true;
}

void Skeleton_CreatePageTexture(SSkAtlasPage& page, const std::string& path) {
    int32_t w = 0, h = 0;
    // With an embedded PNG the path is ignored. The page takes the size stated in the entry, not
    // the decoded one, and a PNG that fails to decode does not fall back to a file of the same
    // name.
    if (g_PendingTexture.png != nullptr) {
        page.texture = SkPageFromPng(g_PendingTexture.png, g_PendingTexture.length, &w, &h);
        if (page.texture >= 0) {
            page.width = int32_t(g_PendingTexture.width);
            page.height = int32_t(g_PendingTexture.height);
        }
        return;
    }
    int32_t size = 0;
    const char* name = path.c_str();
    // A file in the save area wins over one of the same name in the bundle. The buffer is freed on
    // leaving the function, after the page has been made from it.
    std::unique_ptr<uint8_t, SkFreeBlock> bytes(SaveFile_Exists(name) ? SaveFile_ReadFile(name, &size)
                                                                      : BundleFile_ReadFile(name, &size));
    if (bytes == nullptr) return;
    page.texture = SkPageFromPng(bytes.get(), uint32_t(size), &w, &h);
    if (page.texture >= 0) page.width = w, page.height = h;
}

void Skeleton_DisposePageTexture(SSkAtlasPage& page) {
    // Page 0 is never an atlas's to free.
    if (page.texture > 0) TexturePage_Free(page.texture);
    // Makes a second call on the same page do nothing.
    page.texture = -1;
}

void CSkeletonSprite::Free() {
    // The data was read against the atlas, so it goes first, in the reverse of the loading order.
    data.reset();
    atlas.reset();
}

// The lengths are taken on trust here: the caller must have checked that all three parts fit in
// its buffer, as CSprite::LoadFromChunk does. Any earlier atlas and data are dropped first, even
// if this load then fails.
bool CSkeletonSprite::LoadFromData(const uint8_t* json, uint32_t jsonLength, uint32_t atlasLength,
                                   uint32_t textureLength, uint32_t textureWidth, uint32_t textureHeight) {
    Free();
    // The three parts lie back to back: with 100 bytes of JSON and 40 of atlas text, the PNG
    // starts at byte 140.
    g_PendingTexture = {json + jsonLength + atlasLength, textureLength, textureWidth, textureHeight};
    std::string jsonText(reinterpret_cast<const char*>(json), jsonLength);
    std::string atlasText(reinterpret_cast<const char*>(json) + jsonLength, atlasLength);
    // Each text is unscrambled by its own call because the keys restart at the seed for each one.
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(jsonText.data()), jsonText.size());
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlasText.data()), atlasText.size());
    std::string error;
    atlas = SkAtlas_Read(atlasText.data(), atlasText.size(), "", &error);
    if (atlas != nullptr) data = SkSkeletonData_Read(jsonText.data(), jsonText.size(), *atlas, &error);
    // Emptied before either return: the pointer leads into the caller's bytes, and a stale one
    // would make later pages take this PNG.
    g_PendingTexture = {};
    // Catches a failure of either reader. An atlas that was read without its skeleton data is
    // dropped as well, so the object ends up with both or neither.
    if (!IsLoaded()) {
        dbg_csol->Output("Error: %s\n", error.c_str());
        Free();
        return false;
    }
    return true;
}

// Splits the path at its last slash of either kind and drops the last extension: "a/hero.v2.json"
// gives the folder "a/" and the base "hero.v2". The extension itself is not looked at, since
// LoadFromFiles adds its own. A null path counts as an empty one.
bool CSkeletonSprite::LoadFromFile(const char* path) {
    g_PendingTexture = {};
    const std::string p = path != nullptr ? path : "";
    const size_t slash = p.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    return LoadFromFiles(base, folder);
}

// The atlas comes first because the skeleton reader needs it. The folder is put directly before
// the base name, so it must end in a slash or be empty.
bool CSkeletonSprite::LoadFromFiles(const std::string& base, const std::string& folder) {
    Free();
    std::string text, error;
    if (!Skeleton_ReadFile(folder + base + ".atlas", &text)) return false;
    atlas = SkAtlas_Read(text.data(), text.size(), folder, &error);
    if (atlas == nullptr) {
        dbg_csol->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!atlas->regions.empty())
        dbg_csol->Output("First region name: %s, x: %d, y: %d\n", atlas->regions[0].name.c_str(), atlas->regions[0].x,
                         atlas->regions[0].y);
    if (!atlas->pages.empty())
        dbg_csol->Output("First page name: %s, size: %d, %d\n", atlas->pages[0].name.c_str(), atlas->pages[0].width,
                         atlas->pages[0].height);
    if (!Skeleton_ReadFile(folder + base + ".json", &text)) {
        error = "the skeleton file " + folder + base + ".json cannot be read";
    } else {
        data = SkSkeletonData_Read(text.data(), text.size(), *atlas, &error);
    }
    // Both an unreadable JSON file and a rejected one arrive here with their reason in `error`;
    // the atlas already loaded is then released too.
    if (data == nullptr) {
        dbg_csol->Output("Error: %s\n", error.c_str());
        Free();
        return false;
    }
    dbg_csol->Output("Default skin name: %s\n", data->defaultSkin != nullptr ? data->defaultSkin->name.c_str() : "");
    return true;
}

// Names are appended to whatever the list already holds. An unknown list or a sprite without data
// changes nothing.
void CSkeletonSprite::GetAnimationList(int32_t list) const {
    CDS_List* l = SkListAt(list);
    if (l == nullptr || data == nullptr) return;
    for (const SSkAnimation& a : data->animations) SkAddText(l, a.name);
}

void CSkeletonSprite::GetSkinList(int32_t list) const {
    CDS_List* l = SkListAt(list);
    if (l == nullptr || data == nullptr) return;
    for (const auto& s : data->skins) SkAddText(l, s->name);
}

// Appends one new map per slot, and the list receives the map's index as a real. The slot's bone
// is used as an index without a check, so it must be valid in the data's bone array.
void CSkeletonSprite::GetSlotData(int32_t list) const {
    CDS_List* l = SkListAt(list);
    if (l == nullptr || data == nullptr) return;
    for (const SSkSlotData& s : data->slots) {
        const std::string& bone = data->bones[size_t(s.bone)].name;
        const int32_t map = CreateDsMap(3, "name", 0.0, s.name.c_str(), "bone", 0.0, bone.c_str(), "attachment", 0.0,
                                        s.attachment.empty() ? "(none)" : s.attachment.c_str());
        TypedValue v = TypedValue_FromReal(map);
        l->Add(v);
    }
}

// Leaves `out` untouched when the map or the key is missing; SetBoneData depends on this to keep
// the fields that a map does not mention.
bool Skeleton_MapReal(int32_t map, const char* key, float* out) {
    CDS_Map* m = DS_GetMap(map);
    if (m == nullptr) return false;
    TypedValue k = TypedValue_Undefined();
    TypedValue_MakeString(k, key);
    CDS_MapEntry* e = m->Find(k);
    DS_ReleaseValue(k);
    if (e == nullptr) return false;
    *out = float(TypedValue_ToReal(e->value));
    return true;
}

void Skeleton_MapSetReal(int32_t map, const char* key, double value) {
    CDS_Map* m = DS_GetMap(map);
    if (m == nullptr) return;
    TypedValue k = TypedValue_Undefined();
    TypedValue_MakeString(k, key);
    m->Set(k, TypedValue_FromReal(value), nullptr);
    DS_ReleaseValue(k);
}

void Skeleton_MapSetText(int32_t map, const char* key, const char* text) {
    CDS_Map* m = DS_GetMap(map);
    if (m == nullptr) return;
    TypedValue k = TypedValue_Undefined(), v = TypedValue_Undefined();
    TypedValue_MakeString(k, key);
    TypedValue_MakeString(v, text);
    m->Set(k, v, nullptr);
    DS_ReleaseValue(k);
    DS_ReleaseValue(v);
}

// The map is checked before anything is written, so a false result leaves it unchanged. A bone
// without a parent writes no "parent" key, and one already in the map stays.
bool CSkeletonSprite::GetBoneData(const char* bone, int32_t map) const {
    if (data == nullptr || bone == nullptr || DS_GetMap(map) == nullptr) return false;
    const int32_t index = data->FindBone(bone);
    if (index < 0) return false;
    const SSkBoneData& b = data->bones[size_t(index)];
    Skeleton_MapSetReal(map, "length", b.length);
    Skeleton_MapSetReal(map, "x", b.x);
    Skeleton_MapSetReal(map, "y", b.y);
    Skeleton_MapSetReal(map, "angle", b.rotation);
    Skeleton_MapSetReal(map, "xscale", b.scaleX);
    Skeleton_MapSetReal(map, "yscale", b.scaleY);
    if (b.parent >= 0) Skeleton_MapSetText(map, "parent", data->bones[size_t(b.parent)].name.c_str());
    return true;
}

// Changes the sprite's own bone record, not a copy. A map holding only "x" changes only x, and the
// result is still true; "parent" is not read back.
bool CSkeletonSprite::SetBoneData(const char* bone, int32_t map) {
    if (data == nullptr || bone == nullptr || DS_GetMap(map) == nullptr) return false;
    const int32_t index = data->FindBone(bone);
    if (index < 0) return false;
    SSkBoneData& b = data->bones[size_t(index)];
    Skeleton_MapReal(map, "length", &b.length);
    Skeleton_MapReal(map, "x", &b.x);
    Skeleton_MapReal(map, "y", &b.y);
    Skeleton_MapReal(map, "angle", &b.rotation);
    Skeleton_MapReal(map, "xscale", &b.scaleX);
    Skeleton_MapReal(map, "yscale", &b.scaleY);
    return true;
}

// Missing data, a null name and an unknown animation all give the warning and 0, so a result of 0
// does not by itself prove that the animation exists.
float CSkeletonSprite::GetAnimationDuration(const char* name) const {
    const SSkAnimation* a = data != nullptr && name != nullptr ? data->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0.0f;
    }
    return a->duration;
}
