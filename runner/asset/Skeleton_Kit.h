// The skeletal-animation kit: texture atlases (pages and regions), skeleton
// data read from JSON (bones, slots, skins with region, mesh and bounding-box
// attachments, animations with bone and slot timelines), posed skeletons,
// animation states with tracks and mixing, and the bounding polygons of a
// posed skeleton. Everything read from outside is checked: a bad reference,
// an index past its array or a mesh too large refuses the whole file with a
// message, and nothing is half-built.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The most vertices one mesh may have: the drawing's scratch arrays hold no more.
constexpr size_t SKELETON_MAX_MESH_VERTICES = 65536;

struct SSkAtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t texture = -1;  // texture-page id; -1 for none
};

struct SSkAtlasRegion {
    std::string name;
    int32_t page = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originalWidth = 0, originalHeight = 0, offsetX = 0, offsetY = 0;
    bool rotate = false;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

class CSkAtlas {
public:
    CSkAtlas() = default;
    CSkAtlas(const CSkAtlas&) = delete;
    CSkAtlas& operator=(const CSkAtlas&) = delete;
    ~CSkAtlas();
    std::vector<SSkAtlasPage> pages;
    std::vector<SSkAtlasRegion> regions;
    const SSkAtlasRegion* FindRegion(const std::string& name) const;
};

// Reads atlas text; each page's texture comes from Skeleton_CreatePageTexture
// (folder + page name). Null with the reason in `error` when the text is damaged.
std::unique_ptr<CSkAtlas> SkAtlas_Read(const char* text, size_t length, const std::string& folder, std::string* error);
// The page hooks (Skeleton_Sprite.cpp): give a page its texture and size, free it.
void Skeleton_CreatePageTexture(SSkAtlasPage& page, const std::string& path);
void Skeleton_DisposePageTexture(SSkAtlasPage& page);

struct SSkBoneData {
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SSkSlotData {
    std::string name;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachment;  // the setup attachment; empty for none
};

enum class SkAttachmentType { Region, Mesh, SkinnedMesh, BoundingBox };

struct SSkAttachment {
    SkAttachmentType type = SkAttachmentType::Region;
    std::string name;
    float r = 1, g = 1, b = 1, a = 1;
    int32_t texture = -1;  // the page's texture-page id; -1 for none
    // Region: placement on its bone, size, the four corners relative to the
    // bone (bottom-left, top-left, top-right, bottom-right; x, y each) and their uvs.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {};
    float uvs[8] = {};
    // Region of the atlas behind a region or mesh (for uv mapping).
    float regionU = 0, regionV = 0, regionU2 = 0, regionV2 = 0;
    bool regionRotate = false;
    int32_t regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0, regionOriginalWidth = 0,
            regionOriginalHeight = 0;
    // Mesh and bounding box: vertex positions (x, y pairs in the bone's
    // space), or for weighted vertices per vertex a bone count then that many
    // bone indices into `bones`, with x, y, weight triples in `weights`.
    std::vector<float> vertices;
    std::vector<int32_t> bones;
    std::vector<float> weights;
    int32_t vertexCount = 0;
    std::vector<float> regionUVs;  // texture space of the mesh's region (0..1 of the region)
    std::vector<float> meshUVs;    // page texture coordinates
    std::vector<uint16_t> triangles;
    void UpdateOffset();
    void UpdateUVs();
};

struct SSkSkin {
    std::string name;
    std::map<std::pair<int32_t, std::string>, std::shared_ptr<SSkAttachment>> attachments;
    const SSkAttachment* Find(int32_t slot, const std::string& name) const;
};

enum class SkTimelineKind { Rotate, Translate, Scale, Attachment, Colour };

struct SSkKey {
    float time = 0;
    float value[4] = {};
    bool stepped = false;
    std::string name;  // attachment keys; empty for none
};

struct SSkTimeline {
    SkTimelineKind kind = SkTimelineKind::Rotate;
    int32_t index = 0;  // bone or slot
    std::vector<SSkKey> keys;
};

struct SSkAnimation {
    std::string name;
    float duration = 0;
    std::vector<SSkTimeline> timelines;
};

class CSkSkeleton;

class CSkSkeletonData {
public:
    std::vector<SSkBoneData> bones;
    std::vector<SSkSlotData> slots;
    std::vector<std::unique_ptr<SSkSkin>> skins;
    const SSkSkin* defaultSkin = nullptr;
    std::vector<SSkAnimation> animations;
    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    const SSkSkin* FindSkin(const std::string& name) const;
    const SSkAnimation* FindAnimation(const std::string& name) const;
    // An attachment made at run time from a sprite frame is kept by its maker.
};

// Reads skeleton JSON against an atlas (region and mesh attachments take
// their regions from it). Null with the reason in `error` when refused.
std::unique_ptr<CSkSkeletonData> SkSkeletonData_Read(const char* json, size_t length, const CSkAtlas& atlas,
                                                     std::string* error);

struct SSkBone {
    const SSkBoneData* data = nullptr;
    int32_t parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // World transform: x' = a x + b y + worldX, y' = c x + d y + worldY.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    float worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
};

struct SSkSlot {
    const SSkSlotData* data = nullptr;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    const SSkAttachment* attachment = nullptr;
};

class CSkSkeleton {
public:
    explicit CSkSkeleton(const CSkSkeletonData* data);
    const CSkSkeletonData* data;
    std::vector<SSkBone> bones;
    std::vector<SSkSlot> slots;
    const SSkSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;
    bool yDown = true;  // screen y grows downwards: the authored y axis is turned over

    void UpdateWorldTransform();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // The named skin (false, nothing changed, when the data has none of that name).
    bool SetSkinByName(const std::string& name);
    // The attachment of a slot by name: the current skin, then the default skin.
    const SSkAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    // World positions of an attachment's vertices on its slot (x, y pairs).
    void ComputeWorldVertices(const SSkSlot& slot, const SSkAttachment& attachment, std::vector<float>& out) const;
};

void SkAnimation_Apply(const SSkAnimation& animation, CSkSkeleton& skeleton, float time, bool loop, float alpha);

class CSkAnimationState {
public:
    explicit CSkAnimationState(const CSkSkeletonData* data) : data_(data) {}
    struct Track {
        const SSkAnimation* animation = nullptr;
        bool loop = true;
        float time = 0;
        std::unique_ptr<Track> previous;
        float mixTime = 0, mixDuration = 0;
    };
    std::vector<std::unique_ptr<Track>> tracks;
    std::map<std::pair<const SSkAnimation*, const SSkAnimation*>, float> mixes;

    void SetMix(const SSkAnimation* from, const SSkAnimation* to, float seconds);
    float GetMix(const SSkAnimation* from, const SSkAnimation* to) const;
    void SetAnimation(int32_t track, const SSkAnimation* animation, bool loop);
    void ClearTrack(int32_t track);
    const Track* Current(int32_t track) const;
    void Update(float delta);
    void Apply(CSkSkeleton& skeleton) const;

private:
    const CSkSkeletonData* data_;
};

// The bounding polygons of a posed skeleton's bounding-box attachments and their box.
class CSkBounds {
public:
    std::vector<std::vector<float>> polygons;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    void Update(const CSkSkeleton& skeleton);
    bool ContainsPoint(float x, float y) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
};
