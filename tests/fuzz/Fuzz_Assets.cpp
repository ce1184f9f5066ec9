// Asset data a game loads from files: skeleton data (the atlas text, then a
// zero byte, then the skeleton JSON), vector sprite data and 3D model files.
// The first byte picks the reader. A skeleton that reads is posed in every
// animation; a vector sprite's frames name items it has; a model that loads
// is written as text that loads again into the same text.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzTargets.h"
#include "asset/Skeleton_Kit.h"
#include "asset/Sprite_Vector.h"
#include "draw/Model3D.h"

namespace {

void Skeleton(const char* text, size_t size) {
    const char* zero = static_cast<const char*>(std::memchr(text, 0, size));
    const size_t atlasLength = zero != nullptr ? size_t(zero - text) : 0;
    const char* json = zero != nullptr ? zero + 1 : text;
    const size_t jsonLength = size - (zero != nullptr ? atlasLength + 1 : 0);
    std::string error;
    // Pages name files: none is in this folder, so no texture is made.
    std::unique_ptr<CSkAtlas> atlas = SkAtlas_Read(text, atlasLength, "fuzz-no-such-folder/", &error);
    if (atlas == nullptr) return;
    std::unique_ptr<CSkSkeletonData> data = SkSkeletonData_Read(json, jsonLength, *atlas, &error);
    if (data == nullptr) return;
    CSkSkeleton skeleton(data.get());
    skeleton.SetBonesToSetupPose();
    skeleton.SetSlotsToSetupPose();
    size_t posed = 0;
    for (const SSkAnimation& animation : data->animations) {
        if (++posed > 16) break;
        SkAnimation_Apply(animation, skeleton, animation.duration / 2, true, 1.0f);
        skeleton.UpdateWorldTransform();
    }
    std::vector<float> vertices;
    for (const SSkSlot& slot : skeleton.slots)
        if (slot.attachment != nullptr) skeleton.ComputeWorldVertices(slot, *slot.attachment, vertices);
}

void Vector(const uint8_t* data, size_t size) {
    std::string why;
    std::unique_ptr<SVectorSprite> sprite(Vector_Read(data, data + size, &why));
    if (sprite == nullptr) return;
    for (const SVectorFrame& frame : sprite->frames)
        for (const SVectorObject& object : frame.objects)
            FuzzCheck(!object.hasItem || (object.item >= 0 && size_t(object.item) < sprite->items.size()),
                      "a vector frame names an item the sprite does not have");
}

void Model(const char* text, size_t size) {
    CModel3D model;
    if (!model.LoadText(text, size)) return;
    const std::string saved = model.SaveText();
    CModel3D again;
    FuzzCheck(again.LoadText(saved.data(), saved.size()), "a saved model does not load");
    FuzzCheck(again.SaveText() == saved, "a saved model loads into another model");
}

}  // namespace

int Fuzz_Assets(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const char* text = reinterpret_cast<const char*>(rest);
    switch (data[0] % 3) {
        case 0: Skeleton(text, size - 1); break;
        case 1: Vector(rest, size - 1); break;
        default: Model(text, size - 1); break;
    }
    return 0;
}
