// The skeletal-animation kit: atlas text, skeleton JSON, posing, animation
// tracks and bounding polygons.
#include "asset/Skeleton_Kit.h"

#include <json-c/json.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Angles in the skeleton data and on the bones are in degrees, while std::cos, std::sin and
// std::atan2 work in radians. Multiplying by this constant turns degrees into radians, and
// dividing by it turns them back, as UpdateWorldTransform does for worldRotation.
constexpr float kSkDegRad = 3.14159265358979323846f / 180.0f;

// Takes spaces, tabs and carriage returns off both ends, so atlas text with CR LF line ends reads
// the same as text with LF alone. A string of blanks only gives an empty string, which
// SkAtlas_Read treats as the end of a page.
std::string SkTrim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// Up to `count` comma-separated integers; false when one is not a number.
bool SkInts(const std::string& text, int32_t* out, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // end == p means strtol found no digits. The range is half of int32_t's on each side, so
        // that adding two accepted values, such as r.x + w further down, still fits in an int32_t.
        if (end == p || v < INT32_MIN / 2 || v > INT32_MAX / 2) return false;
        out[i] = int32_t(v);
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        // A comma is required between numbers but not looked for after the last one; whatever
        // follows the last number is ignored. With count 2, "12, 34" gives 12 and 34, while "12
        // 34" fails at the missing comma.
        if (i + 1 < count) {
            if (*p != ',') return false;
            ++p;
        }
    }
    return true;
}

}  // namespace

// The atlas owns its page textures. Attachments copy the texture value in SkJsonReader::Region
// without owning it, so the atlas has to outlive the skeleton data read with it.
CSkAtlas::~CSkAtlas() {
    for (SSkAtlasPage& page : pages) Skeleton_DisposePageTexture(page);
}

// Names are compared exactly, and of two regions with the same name the one listed first wins. The
// pointer goes into the regions vector, so it holds only while that vector isn't changed.
const SSkAtlasRegion* CSkAtlas::FindRegion(const std::string& name) const {
    for (const SSkAtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

// Reads the text line by line as a small state machine: expectPage says that the next line with
// text names a page, and region is the region whose indented properties are being read, null while
// the page's own properties come. Only once the text is read through are textures created and the
// pixel rectangles turned into texture coordinates. On failure the result is null and *error says
// why.
std::unique_ptr<CSkAtlas> SkAtlas_Read(const char* text, size_t length, const std::string& folder, std::string* error) {
    auto atlas = std::make_unique<CSkAtlas>();
    // Returning through here also drops the half-built atlas, whose destructor disposes the
    // texture of each page listed so far, whether or not the textures had been created yet.
    auto fail = [&](const std::string& why) {
        *error = why;
        return std::unique_ptr<CSkAtlas>();
    };
    if (text == nullptr) return fail("the atlas has no text");
    bool expectPage = true;
    SSkAtlasRegion* region = nullptr;
    size_t at = 0;
    int lineNumber = 0;
    // The text needs no terminating zero, since length alone bounds it. The test is <= so that a
    // last line without a newline, or an empty one after the final newline, still gets its turn;
    // at then becomes length + 1 and ends the loop.
    while (at <= length) {
        size_t end = at;
        while (end < length && text[end] != '\n') ++end;
        const std::string raw(text + at, end - at);
        at = end + 1;
        ++lineNumber;
        const std::string line = SkTrim(raw);
        // A blank line closes the current page: the next line with text is a page name again, and
        // properties after it belong to that page rather than to the last region.
        if (line.empty()) {
            expectPage = true;
            region = nullptr;
            if (end >= length) break;
            continue;
        }
        const size_t colon = line.find(':');
        // This comes before the search for a colon is used, so a page name may contain one. As
        // expectPage starts out true, a page exists before the first region or property is
        // reached, which keeps pages.back() and the region's page index valid.
        if (expectPage) {
            atlas->pages.push_back(SSkAtlasPage{line, 0, 0, -1});
            expectPage = false;
            continue;
        }
        if (colon == std::string::npos) {
            atlas->regions.push_back(SSkAtlasRegion{});
            // The pointer goes into a growing vector. It stays usable because it is set anew at
            // each push_back and dropped at a blank line, so don't keep it across the addition of
            // another region.
            region = &atlas->regions.back();
            region->name = line;
            region->page = int32_t(atlas->pages.size()) - 1;
            continue;
        }
        const std::string key = SkTrim(line.substr(0, colon)), value = SkTrim(line.substr(colon + 1));
        // The raw line is needed here because trimming removes the indentation. raw[0] exists,
        // since an empty line was dealt with above.
        const bool indented = raw[0] == ' ' || raw[0] == '\t';
        int32_t v[2] = {0, 0};
        const std::string where = "atlas line " + std::to_string(lineNumber);
        if (region != nullptr && indented) {
            if (key == "rotate") {
                region->rotate = value == "true";
            } else if (key == "xy" || key == "size" || key == "orig" || key == "offset") {
                if (!SkInts(value, v, 2)) return fail(where + ": \"" + key + "\" needs two numbers");
                if (key == "xy") region->x = v[0], region->y = v[1];
                if (key == "size") region->width = v[0], region->height = v[1];
                if (key == "orig") region->originalWidth = v[0], region->originalHeight = v[1];
                if (key == "offset") region->offsetX = v[0], region->offsetY = v[1];
            }
        } else if (region == nullptr) {
            // Page properties other than the size are passed over without an error, as are unknown
            // region properties above.
            if (key == "size") {
                if (!SkInts(value, v, 2) || v[0] < 0 || v[1] < 0) return fail(where + ": the page size is damaged");
                atlas->pages.back().width = v[0];
                atlas->pages.back().height = v[1];
            }
        } else {
            return fail(where + ": a region property is not indented");
        }
    }
    for (SSkAtlasPage& page : atlas->pages) {
        const int32_t w = page.width, h = page.height;
        // Runs after parsing because the page's declared size may come on a later line than its
        // name. The text's size is kept in w and h and put back if the call leaves the page
        // without a positive size, as the divisions below need one.
        Skeleton_CreatePageTexture(page, folder + page.name);
        if (page.width <= 0 || page.height <= 0) page.width = w, page.height = h;
    }
    for (SSkAtlasRegion& r : atlas->regions) {
        const SSkAtlasPage& page = atlas->pages[size_t(r.page)];
        if (page.width <= 0 || page.height <= 0) return fail("atlas page " + page.name + " has no size");
        // Width and height are stored as the upright image has them, while a rotated region lies
        // on its side in the page. A rotated region of 30 by 10 therefore covers 10 across and 30
        // down, and both the bounds test and u2, v2 must use the swapped pair.
        const int32_t w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
        if (r.width < 0 || r.height < 0 || r.x < 0 || r.y < 0 || int64_t(r.x) + w > page.width ||
            int64_t(r.y) + h > page.height)
            return fail("atlas region " + r.name + " lies outside its page");
        // Regions without an "orig" line count as untrimmed, so the original size is the region's
        // own. UpdateOffset divides by these values.
        if (r.originalWidth <= 0) r.originalWidth = r.width;
        if (r.originalHeight <= 0) r.originalHeight = r.height;
        r.u = float(r.x) / float(page.width);
        r.v = float(r.y) / float(page.height);
        r.u2 = float(r.x + w) / float(page.width);
        r.v2 = float(r.y + h) / float(page.height);
    }
    return atlas;
}

// ---------------------------------------------------------------------------
// Attachments

void SSkAttachment::UpdateOffset() {
    const float ow = float(regionOriginalWidth > 0 ? regionOriginalWidth : 1);
    const float oh = float(regionOriginalHeight > 0 ? regionOriginalHeight : 1);
    // These are units per original pixel. With width 100, original width 50 and scale 1, rsx is 2;
    // an offset of 5 puts the left edge at -50 + 10 = -40, and a region 40 pixels wide puts the
    // right edge at -40 + 80 = 40.
    const float rsx = width / ow * scaleX, rsy = height / oh * scaleY;
    const float lx = -width / 2 * scaleX + float(regionOffsetX) * rsx;
    const float ly = -height / 2 * scaleY + float(regionOffsetY) * rsy;
    const float lx2 = lx + float(regionWidth) * rsx, ly2 = ly + float(regionHeight) * rsy;
    const float c = std::cos(rotation * kSkDegRad), s = std::sin(rotation * kSkDegRad);
    // The corners run lower left, upper left, upper right, lower right with y up. UpdateUVs lists
    // its coordinates in the same order, so the two must change together.
    const float corners[4][2] = {{lx, ly}, {lx, ly2}, {lx2, ly2}, {lx2, ly}};
    for (int i = 0; i < 4; ++i) {
        offset[i * 2] = corners[i][0] * c - corners[i][1] * s + x;
        offset[i * 2 + 1] = corners[i][0] * s + corners[i][1] * c + y;
    }
}

// Turns region-relative coordinates into page coordinates. A region attachment takes the four
// corners straight from the rectangle; a mesh scales its own regionUVs into it and keeps those
// unchanged, so the call can be repeated after the region changes.
void SSkAttachment::UpdateUVs() {
    if (type == SkAttachmentType::Region) {
        const float u = regionU, v = regionV, u2 = regionU2, v2 = regionV2;
        // v grows down the page while the corners have y up, so the lower left corner takes v2.
        // For a rotated region each corner moves one step round the rectangle: the lower left
        // takes (u, v) and the upper left (u2, v).
        const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
        const float turned[8] = {u, v, u2, v, u2, v2, u, v2};
        std::memcpy(uvs, regionRotate ? turned : plain, sizeof uvs);
        return;
    }
    meshUVs.resize(regionUVs.size());
    const float w = regionU2 - regionU, h = regionV2 - regionV;
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (regionRotate) {
            // The mesh form of the same quarter turn: the image's v runs backwards across the page
            // and its u runs down it. The image's lower left, (0, 1), comes out at (regionU,
            // regionV), just as in the turned table above.
            meshUVs[i] = regionU + (1.0f - regionUVs[i + 1]) * w;
            meshUVs[i + 1] = regionV + regionUVs[i] * h;
        } else {
            meshUVs[i] = regionU + regionUVs[i] * w;
            meshUVs[i + 1] = regionV + regionUVs[i + 1] * h;
        }
    }
}

// Looks up the slot index and name together, so the same attachment name may stand for different
// things in different slots. Null means this skin has none; the fallback to the default skin is
// made in CSkSkeleton::GetAttachment.
const SSkAttachment* SSkSkin::Find(int32_t slot, const std::string& name) const {
    auto it = attachments.find({slot, name});
    return it == attachments.end() ? nullptr : it->second.get();
}

// A linear search in which the first match wins; -1 means not found. The JSON reader relies on it
// seeing only the bones read so far.
int32_t CSkSkeletonData::FindBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return int32_t(i);
    return -1;
}
int32_t CSkSkeletonData::FindSlot(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return int32_t(i);
    return -1;
}
const SSkSkin* CSkSkeletonData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}
// The pointer goes into the animations vector. Tracks and the mix table keep such pointers and
// compare animations by them, so the vector must not grow or move its elements while an animation
// state uses it.
const SSkAnimation* CSkSkeletonData::FindAnimation(const std::string& name) const {
    for (const SSkAnimation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Reading skeleton JSON

namespace {

// Fills a CSkSkeletonData from the parsed tree. Each step returns false at the first problem and
// leaves the reason in error. The steps must run as bones, slots, skins, animations, because each
// looks up names that the earlier ones stored as indices.
struct SkJsonReader {
    const CSkAtlas& atlas;
    std::string error;

    bool Fail(const std::string& why) {
        // The first message is kept, as it is the most exact. When Floats rejects a value in a
        // mesh's uvs, the caller's broader message about damaged uvs doesn't replace it.
        if (error.empty()) error = why;
        return false;
    }
    // Gives null for a missing key and for an o that is null or not an object, so lookups can be
    // chained without checks between them. json-c represents a JSON null by a null pointer, so a
    // null value counts as missing too.
    static json_object* Get(json_object* o, const char* key) {
        json_object* v = nullptr;
        return o != nullptr && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)
                   ? v
                   : nullptr;
    }
    static float Float(json_object* o, const char* key, float otherwise) {
        json_object* v = Get(o, key);
        // Whole numbers and fractions are both taken, but a number written as a string is not. A
        // wrong type or a value that isn't finite quietly gives the default instead of failing the
        // file.
        if (v == nullptr || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)))
            return otherwise;
        const double d = json_object_get_double(v);
        return std::isfinite(d) ? float(d) : otherwise;
    }
    static std::string String(json_object* o, const char* key, const std::string& otherwise) {
        json_object* v = Get(o, key);
        return v != nullptr && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : otherwise;
    }
    static bool IsArray(json_object* v) { return v != nullptr && json_object_is_type(v, json_type_array); }
    static bool IsObject(json_object* v) { return v != nullptr && json_object_is_type(v, json_type_object); }
    // An object's members in their order; none for anything else.
    static std::vector<std::pair<std::string, json_object*>> Members(json_object* o) {
        std::vector<std::pair<std::string, json_object*>> out;
        if (!IsObject(o)) return out;
        json_object_object_foreach(o, key, value) out.emplace_back(key, value);
        return out;
    }

    // Colour "RRGGBBAA".
    static void Colour(json_object* o, const char* key, float* rgba) {
        const std::string text = String(o, key, "");
        // Text of any other length leaves rgba as it was, so callers fill in their defaults first.
        // Each pair of hex digits becomes one channel from 0 to 1: "80" is 128, giving about 0.5.
        if (text.size() != 8) return;
        for (int i = 0; i < 4; ++i) {
            char part[3] = {text[size_t(i) * 2], text[size_t(i) * 2 + 1], 0};
            rgba[i] = float(std::strtoul(part, nullptr, 16)) / 255.0f;
        }
    }

    // The caller must have checked that the value is an array. Unlike Float, a bad element is an
    // error here, since a default slipped into a vertex or index list would distort it unseen.
    bool Floats(json_object* array, std::vector<float>& out, const std::string& what) {
        const size_t n = json_object_array_length(array);
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            json_object* v = json_object_array_get_idx(array, i);
            if (!(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)) ||
                !std::isfinite(json_object_get_double(v)))
                return Fail(what + " holds a value that is not a number");
            out[i] = float(json_object_get_double(v));
        }
        return true;
    }

    bool Bones(json_object* root, CSkSkeletonData& data) {
        json_object* bones = Get(root, "bones");
        if (bones == nullptr) return true;
        if (!IsArray(bones)) return Fail("\"bones\" is not an array");
        for (size_t i = 0; i < json_object_array_length(bones); ++i) {
            json_object* b = json_object_array_get_idx(bones, i);
            SSkBoneData bone;
            bone.name = String(b, "name", "");
            if (bone.name.empty()) return Fail("bone " + std::to_string(i) + " has no name");
            const std::string parent = String(b, "parent", "");
            if (!parent.empty()) {
                // The bone itself is not in the list yet, so its parent has to come earlier in the
                // file. That gives parent < own index, rules out cycles, and lets
                // UpdateWorldTransform work in a single pass.
                bone.parent = data.FindBone(parent);
                if (bone.parent < 0) return Fail("bone " + bone.name + ": parent bone not found: " + parent);
            }
            bone.length = Float(b, "length", 0);
            bone.x = Float(b, "x", 0);
            bone.y = Float(b, "y", 0);
            bone.rotation = Float(b, "rotation", 0);
            bone.scaleX = Float(b, "scaleX", 1);
            bone.scaleY = Float(b, "scaleY", 1);
            data.bones.push_back(bone);
        }
        return true;
    }

    bool Slots(json_object* root, CSkSkeletonData& data) {
        json_object* slots = Get(root, "slots");
        if (slots == nullptr) return true;
        if (!IsArray(slots)) return Fail("\"slots\" is not an array");
        for (size_t i = 0; i < json_object_array_length(slots); ++i) {
            json_object* s = json_object_array_get_idx(slots, i);
            SSkSlotData slot;
            slot.name = String(s, "name", "");
            if (slot.name.empty()) return Fail("slot " + std::to_string(i) + " has no name");
            const std::string bone = String(s, "bone", "");
            // A slot without a bone name fails here as well, because no stored bone has an empty
            // name. Each slot thus has a valid bone index, which ComputeWorldVertices uses without
            // checking.
            slot.bone = data.FindBone(bone);
            if (slot.bone < 0) return Fail("slot " + slot.name + ": bone not found: " + bone);
            float c[4] = {1, 1, 1, 1};
            Colour(s, "color", c);
            slot.r = c[0], slot.g = c[1], slot.b = c[2], slot.a = c[3];
            slot.attachment = String(s, "attachment", "");
            data.slots.push_back(slot);
        }
        return true;
    }

    // Copies what the attachment needs from the atlas region, so no pointer to the region is kept.
    // The page index is valid for any atlas that SkAtlas_Read returned.
    bool Region(SSkAttachment& a, const std::string& path) {
        const SSkAtlasRegion* r = atlas.FindRegion(path);
        if (r == nullptr) return Fail("attachment " + a.name + ": region not found in the atlas: " + path);
        a.texture = atlas.pages[size_t(r->page)].texture;
        a.regionU = r->u, a.regionV = r->v, a.regionU2 = r->u2, a.regionV2 = r->v2;
        a.regionRotate = r->rotate;
        a.regionOffsetX = r->offsetX, a.regionOffsetY = r->offsetY;
        a.regionWidth = r->width, a.regionHeight = r->height;
        a.regionOriginalWidth = r->originalWidth, a.regionOriginalHeight = r->originalHeight;
        return true;
    }

    // Vertices of a mesh or bounding box: plain x, y pairs when there are
    // exactly 2 × count numbers, else weighted groups.
    bool Vertices(json_object* o, SSkAttachment& a, size_t count, size_t boneCount) {
        json_object* list = Get(o, "vertices");
        if (!IsArray(list)) return Fail("attachment " + a.name + " has no vertices");
        std::vector<float> v;
        if (!Floats(list, v, "attachment " + a.name)) return false;
        if (count > SKELETON_MAX_MESH_VERTICES)
            return Fail("attachment " + a.name + " has " + std::to_string(count) + " vertices, more than 65536");
        a.vertexCount = int32_t(count);
        if (v.size() == count * 2) {
            a.vertices = std::move(v);
            return true;
        }
        // Only a mesh changes its type; a weighted bounding box stays a bounding box, which
        // CSkBounds::Update selects by type. ComputeWorldVertices tells weighted vertices by the
        // filled bones list, not by the type.
        a.type = a.type == SkAttachmentType::Mesh ? SkAttachmentType::SkinnedMesh : a.type;
        size_t at = 0;
        for (size_t vertex = 0; vertex < count; ++vertex) {
            if (at >= v.size()) return Fail("attachment " + a.name + ": the weighted vertices end early");
            // Each vertex is a bone count followed by that many groups of bone, x, y and weight.
            // The numbers 2, 0, 5, 0, 0.5, 1, -5, 0, 0.5 are one vertex on two bones: bones gets
            // 2, 0, 1 and weights gets 5, 0, 0.5, -5, 0, 0.5.
            const float bones = v[at++];
            // The count must be a whole number, and its groups of four must fit in what is left of
            // the list, so the inner loop can read v[at] to v[at + 3] without further tests.
            if (!(bones >= 0) || bones != std::floor(bones) || float((v.size() - at) / 4) < bones)
                return Fail("attachment " + a.name + ": a bone count runs past the vertices");
            a.bones.push_back(int32_t(bones));
            for (size_t k = 0; k < size_t(bones); ++k, at += 4) {
                const float bone = v[at];
                if (!(bone >= 0) || bone != std::floor(bone) || bone >= float(boneCount))
                    return Fail("attachment " + a.name + ": a vertex names a missing bone");
                a.bones.push_back(int32_t(bone));
                a.weights.insert(a.weights.end(), {v[at + 1], v[at + 2], v[at + 3]});
            }
        }
        if (at != v.size()) return Fail("attachment " + a.name + ": more weighted vertices than uvs");
        return true;
    }

    // Reads one attachment of a skin. The name defaults to the key in the skin, the atlas path to
    // that name, and the type to "region". The type has to be set before Vertices and UpdateUVs
    // run, since both branch on it.
    bool Attachment(json_object* o, const std::string& key, SSkAttachment& a, size_t boneCount) {
        if (!IsObject(o)) return Fail("attachment " + key + " is not an object");
        a.name = String(o, "name", key);
        const std::string type = String(o, "type", "region");
        const std::string path = String(o, "path", a.name);
        float c[4] = {1, 1, 1, 1};
        Colour(o, "color", c);
        a.r = c[0], a.g = c[1], a.b = c[2], a.a = c[3];
        if (type == "region") {
            a.type = SkAttachmentType::Region;
            if (!Region(a, path)) return false;
            a.x = Float(o, "x", 0), a.y = Float(o, "y", 0), a.rotation = Float(o, "rotation", 0);
            a.scaleX = Float(o, "scaleX", 1), a.scaleY = Float(o, "scaleY", 1);
            a.width = Float(o, "width", 32), a.height = Float(o, "height", 32);
            a.UpdateOffset();
            a.UpdateUVs();
            return true;
        }
        if (type == "mesh" || type == "skinnedmesh" || type == "weightedmesh") {
            a.type = SkAttachmentType::Mesh;
            if (!Region(a, path)) return false;
            json_object* uvs = Get(o, "uvs");
            json_object* triangles = Get(o, "triangles");
            if (!IsArray(uvs) || !IsArray(triangles)) return Fail("mesh " + a.name + " has no uvs or triangles");
            if (!Floats(uvs, a.regionUVs, "mesh " + a.name) || a.regionUVs.size() % 2 != 0)
                return Fail("mesh " + a.name + ": the uvs are damaged");
            const size_t count = a.regionUVs.size() / 2;
            // Must come before the triangles: it refuses a count above the vertex limit, and that
            // is what lets the checked indices below fit in uint16_t.
            if (!Vertices(o, a, count, boneCount)) return false;
            std::vector<float> t;
            if (!Floats(triangles, t, "mesh " + a.name) || t.size() % 3 != 0)
                return Fail("mesh " + a.name + ": the triangle list is damaged");
            for (float index : t) {
                if (!(index >= 0) || index != std::floor(index) || index >= float(count))
                    return Fail("mesh " + a.name + ": a triangle index runs past the vertices");
                a.triangles.push_back(uint16_t(index));
            }
            a.UpdateUVs();
            return true;
        }
        if (type == "boundingbox") {
            a.type = SkAttachmentType::BoundingBox;
            json_object* list = Get(o, "vertices");
            const size_t n = IsArray(list) ? json_object_array_length(list) : 0;
            const float declared = Float(o, "vertexCount", -1);
            // Without a declared count, each pair of numbers is one vertex. A declared count too
            // large to convert sensibly is replaced by a huge value that still doesn't overflow
            // when doubled, and Vertices then refuses it as too many.
            const size_t count = declared >= 0 ? (declared > 1e7f ? SIZE_MAX / 4 : size_t(declared)) : n / 2;
            if (declared < 0 && n % 2 != 0) return Fail("bounding box " + a.name + ": an odd number of coordinates");
            return Vertices(o, a, count, boneCount);
        }
        return Fail("attachment " + a.name + " has an unknown type: " + type);
    }

    bool Skins(json_object* root, CSkSkeletonData& data) {
        json_object* skins = Get(root, "skins");
        if (skins == nullptr) return true;
        if (!IsObject(skins)) return Fail("\"skins\" is not an object");
        for (const auto& [skinName, skinSlots] : Members(skins)) {
            auto skin = std::make_unique<SSkSkin>();
            skin->name = skinName;
            if (!IsObject(skinSlots)) return Fail("skin " + skin->name + " is not an object");
            for (const auto& [slotName, attachments] : Members(skinSlots)) {
                const int32_t slot = data.FindSlot(slotName);
                if (slot < 0) return Fail("skin " + skin->name + ": slot not found: " + slotName);
                if (!IsObject(attachments)) return Fail("skin " + skin->name + ": slot " + slotName + " is damaged");
                for (const auto& [attachmentName, attachment] : Members(attachments)) {
                    auto a = std::make_shared<SSkAttachment>();
                    if (!Attachment(attachment, attachmentName, *a, data.bones.size())) return false;
                    skin->attachments[{slot, attachmentName}] = a;
                }
            }
            // The raw pointer stays good after the skin moves into the list, because moving the
            // unique_ptr leaves the skin itself where it is.
            if (skin->name == "default") data.defaultSkin = skin.get();
            data.skins.push_back(std::move(skin));
        }
        return true;
    }

    // Appends the keys in time order and raises duration to the latest key time, so an animation's
    // duration ends up as the maximum over all its timelines. Equal times are allowed; SkSample
    // relies on the order.
    bool Keys(json_object* list, SSkTimeline& t, const std::string& what, float& duration) {
        if (!IsArray(list)) return Fail(what + " is not an array");
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* k = json_object_array_get_idx(list, i);
            SSkKey key;
            key.time = Float(k, "time", 0);
            if (key.time < 0 || (!t.keys.empty() && key.time < t.keys.back().time))
                return Fail(what + ": the key times go backwards");
            // Only "stepped" is told apart. Any other curve value, including an array, leaves the
            // key to be interpolated linearly.
            key.stepped = String(k, "curve", "") == "stepped";
            // A missing value means no change from the setup pose: 0 for an angle or a shift,
            // which are added to it, and 1 for a scale, which multiplies it. An attachment key
            // without a name empties the slot.
            switch (t.kind) {
            case SkTimelineKind::Rotate: key.value[0] = Float(k, "angle", 0); break;
            case SkTimelineKind::Translate: key.value[0] = Float(k, "x", 0), key.value[1] = Float(k, "y", 0); break;
            case SkTimelineKind::Scale: key.value[0] = Float(k, "x", 1), key.value[1] = Float(k, "y", 1); break;
            case SkTimelineKind::Attachment: key.name = String(k, "name", ""); break;
            case SkTimelineKind::Colour:
                for (float& v : key.value) v = 1;
                Colour(k, "color", key.value);
                break;
            }
            duration = std::max(duration, key.time);
            t.keys.push_back(key);
        }
        return true;
    }

    bool Animations(json_object* root, CSkSkeletonData& data) {
        json_object* animations = Get(root, "animations");
        if (animations == nullptr) return true;
        if (!IsObject(animations)) return Fail("\"animations\" is not an object");
        for (const auto& [animationName, body] : Members(animations)) {
            SSkAnimation animation;
            animation.name = animationName;
            const std::string what = "animation " + animation.name;
            json_object* boneTimelines = Get(body, "bones");
            json_object* slotTimelineMap = Get(body, "slots");
            if ((boneTimelines != nullptr && !IsObject(boneTimelines)) ||
                (slotTimelineMap != nullptr && !IsObject(slotTimelineMap)))
                return Fail(what + " is damaged");
            for (const auto& [boneName, timelines] : Members(boneTimelines)) {
                const int32_t bone = data.FindBone(boneName);
                if (bone < 0) return Fail(what + ": bone not found: " + boneName);
                static const std::pair<const char*, SkTimelineKind> kKinds[] = {
                    {"rotate", SkTimelineKind::Rotate},
                    {"translate", SkTimelineKind::Translate},
                    {"scale", SkTimelineKind::Scale}};
                // Timelines are stored in the order of this table, whatever their order in the
                // file; names not in the table are ignored.
                for (const auto& [name, kind] : kKinds) {
                    json_object* keys = Get(timelines, name);
                    if (keys == nullptr) continue;
                    SSkTimeline t{kind, bone, {}};
                    if (!Keys(keys, t, what + " " + name, animation.duration)) return false;
                    animation.timelines.push_back(std::move(t));
                }
            }
            for (const auto& [slotName, slotTimelines] : Members(slotTimelineMap)) {
                const int32_t slot = data.FindSlot(slotName);
                if (slot < 0) return Fail(what + ": slot not found: " + slotName);
                static const std::pair<const char*, SkTimelineKind> kKinds[] = {
                    {"attachment", SkTimelineKind::Attachment}, {"color", SkTimelineKind::Colour}};
                for (const auto& [name, kind] : kKinds) {
                    json_object* keys = Get(slotTimelines, name);
                    if (keys == nullptr) continue;
                    SSkTimeline t{kind, slot, {}};
                    if (!Keys(keys, t, what + " " + name, animation.duration)) return false;
                    animation.timelines.push_back(std::move(t));
                }
            }
            data.animations.push_back(std::move(animation));
        }
        return true;
    }
};

}  // namespace

// Parses the text and builds the data, or returns null with the reason in *error. The atlas is
// used only during the call, to resolve regions; the data keeps copies of what it found there.
std::unique_ptr<CSkSkeletonData> SkSkeletonData_Read(const char* json, size_t length, const CSkAtlas& atlas,
                                                     std::string* error) {
    if (json == nullptr || length == 0) {
        *error = "the skeleton has no JSON text";
        return nullptr;
    }
    // json-c takes the length as an int, so a longer text would be cut or turn negative in the
    // conversion.
    if (length > size_t(INT_MAX)) {
        *error = "the skeleton's JSON text is too long";
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, json, int(length));
    // Has to be read before the tokener is freed. Text that breaks off in the middle shows up here
    // too, as a null root with a status other than success.
    const json_tokener_error parseError = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    if (root == nullptr || parseError != json_tokener_success) {
        *error = std::string("the skeleton's JSON text is damaged: ") + json_tokener_error_desc(parseError);
        json_object_put(root);
        return nullptr;
    }
    auto data = std::make_unique<CSkSkeletonData>();
    SkJsonReader reader{atlas, {}};
    const bool ok = SkJsonReader::IsObject(root) ? reader.Bones(root, *data) && reader.Slots(root, *data) &&
                                                       reader.Skins(root, *data) && reader.Animations(root, *data)
                                                 : reader.Fail("the skeleton's JSON text is not an object");
    // By now all names and numbers have been copied into data or the error message, so the tree
    // can go on both paths.
    json_object_put(root);
    if (!ok) {
        *error = reader.error;
        return nullptr;
    }
    return data;
}

// ---------------------------------------------------------------------------
// Skeletons

CSkSkeleton::CSkSkeleton(const CSkSkeletonData* d) : data(d) {
    bones.resize(d->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &d->bones[i];
        bones[i].parent = d->bones[i].parent;
    }
    slots.resize(d->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &d->slots[i];
        slots[i].bone = d->slots[i].bone;
    }
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void CSkSkeleton::SetBonesToSetupPose() {
    for (SSkBone& b : bones) {
        b.x = b.data->x, b.y = b.data->y, b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX, b.scaleY = b.data->scaleY;
    }
}

// Puts back each slot's colour and attachment. The attachment is looked up through the current
// skin, so after a change of skin this call can give a different picture. A name found in neither
// that skin nor the default one leaves the slot empty.
void CSkSkeleton::SetSlotsToSetupPose() {
    for (size_t i = 0; i < slots.size(); ++i) {
        SSkSlot& s = slots[i];
        s.r = s.data->r, s.g = s.data->g, s.b = s.data->b, s.a = s.data->a;
        s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment(int32_t(i), s.data->attachment);
    }
}

// An unknown name returns false and changes nothing. With no skin set before, the slots keep what
// they show; otherwise a slot whose attachment has no counterpart in the new skin keeps the old
// one.
bool CSkSkeleton::SetSkinByName(const std::string& name) {
    const SSkSkin* found = data->FindSkin(name);
    if (found == nullptr) return false;
    // Slots showing an attachment of the old skin take the new skin's one of the same name.
    if (skin != nullptr) {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].attachment != nullptr) {
                const SSkAttachment* a = found->Find(int32_t(i), slots[i].attachment->name);
                if (a != nullptr) slots[i].attachment = a;
            }
    }
    skin = found;
    return true;
}

// The current skin comes first and the default skin fills its gaps, so a skin need only hold what
// differs from the default. Null when neither has the attachment.
const SSkAttachment* CSkSkeleton::GetAttachment(int32_t slot, const std::string& name) const {
    if (skin != nullptr) {
        const SSkAttachment* a = skin->Find(slot, name);
        if (a != nullptr) return a;
    }
    return data->defaultSkin != nullptr ? data->defaultSkin->Find(slot, name) : nullptr;
}

// Computes each bone's matrix (a, b, c, d) and world position from its local values. One pass is
// enough because a parent comes before its children. Call it after changing local values and
// before ComputeWorldVertices or CSkBounds::Update, which read only the results.
void CSkSkeleton::UpdateWorldTransform() {
    // Flipping vertically and drawing with y down each mirror the y axis, so together they cancel
    // out. Only root bones apply fx and fy; the others inherit the mirroring through the parent's
    // matrix.
    const float fx = flipX ? -1.0f : 1.0f, fy = (flipY != yDown) ? -1.0f : 1.0f;
    for (SSkBone& b : bones) {
        const float c = std::cos(b.rotation * kSkDegRad), s = std::sin(b.rotation * kSkDegRad);
        // The local matrix rotates after scaling: its columns are the bone's x and y axes, each
        // stretched by its own scale.
        const float la = c * b.scaleX, lb = -s * b.scaleY, lc = s * b.scaleX, ld = c * b.scaleY;
        if (b.parent < 0) {
            b.a = la * fx, b.b = lb * fx, b.c = lc * fy, b.d = ld * fy;
            b.worldX = x + b.x * fx;
            b.worldY = y + b.y * fy;
        } else {
            const SSkBone& p = bones[size_t(b.parent)];
            // The bone's position is a point in its parent's space, so it goes through the
            // parent's whole matrix, and the parent's scale and rotation move the child as well.
            b.worldX = p.a * b.x + p.b * b.y + p.worldX;
            b.worldY = p.c * b.x + p.d * b.y + p.worldY;
            b.a = p.a * la + p.b * lc, b.b = p.a * lb + p.b * ld;
            b.c = p.c * la + p.d * lc, b.d = p.c * lb + p.d * ld;
        }
        // Rotation and scales as authored (y up), whatever the screen's direction.
        b.worldRotation = std::atan2(b.c * (yDown ? -1.0f : 1.0f), b.a) / kSkDegRad;
        // Lengths of the matrix columns, so they are never negative: a mirrored bone reports the
        // same scales as an unmirrored one.
        b.worldScaleX = std::sqrt(b.a * b.a + b.c * b.c);
        b.worldScaleY = std::sqrt(b.b * b.b + b.d * b.d);
    }
}

// Writes the attachment's vertices as x, y pairs in world space, replacing what was in out. A
// region and unweighted vertices follow the slot's bone; weighted vertices ignore it and follow
// the bones they list.
void CSkSkeleton::ComputeWorldVertices(const SSkSlot& slot, const SSkAttachment& a, std::vector<float>& out) const {
    const SSkBone& bone = bones[size_t(slot.bone)];
    if (a.type == SkAttachmentType::Region) {
        out.resize(8);
        for (int i = 0; i < 8; i += 2) {
            out[size_t(i)] = bone.a * a.offset[i] + bone.b * a.offset[i + 1] + bone.worldX;
            out[size_t(i) + 1] = bone.c * a.offset[i] + bone.d * a.offset[i + 1] + bone.worldY;
        }
        return;
    }
    out.assign(size_t(a.vertexCount) * 2, 0.0f);
    if (a.bones.empty()) {
        for (size_t i = 0; i + 1 < a.vertices.size() && i + 1 < out.size(); i += 2) {
            out[i] = bone.a * a.vertices[i] + bone.b * a.vertices[i + 1] + bone.worldX;
            out[i + 1] = bone.c * a.vertices[i] + bone.d * a.vertices[i + 1] + bone.worldY;
        }
        return;
    }
    // The two lists advance at different rates: at steps over one count and then one entry per
    // bone, w over three floats per bone. Both must move on together or later vertices take the
    // wrong weights.
    size_t at = 0, w = 0;
    for (size_t v = 0; v < size_t(a.vertexCount) && at < a.bones.size(); ++v) {
        const int32_t n = a.bones[at++];
        float wx = 0, wy = 0;
        for (int32_t k = 0; k < n; ++k, ++at, w += 3) {
            const SSkBone& b = bones[size_t(a.bones[at])];
            const float vx = a.weights[w], vy = a.weights[w + 1], weight = a.weights[w + 2];
            // Each bone places the vertex from its own offset, and the weights blend the results.
            // With two unrotated bones at x 0 and 10, offsets 5 and -5 and weights of 0.5, both
            // place it at 5, and the sum is 2.5 + 2.5 = 5.
            wx += (b.a * vx + b.b * vy + b.worldX) * weight;
            wy += (b.c * vx + b.d * vy + b.worldY) * weight;
        }
        out[v * 2] = wx;
        out[v * 2 + 1] = wy;
    }
}

// ---------------------------------------------------------------------------
// Animations

namespace {

// Brings an angle into -180 to 180, so that a difference of two angles becomes the short way
// round: from 350 to 10 the difference is -340, which becomes 20.
float SkWrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// The timeline's values at `time` (false before its first key).
bool SkSample(const SSkTimeline& t, float time, float* out, const SSkKey** key) {
    if (t.keys.empty() || time < t.keys[0].time) return false;
    size_t i = 0;
    while (i + 1 < t.keys.size() && t.keys[i + 1].time <= time) ++i;
    const SSkKey& k = t.keys[i];
    *key = &k;
    // From the last key on, its values are held. A stepped key holds its values until the next
    // key's time. key is set in either case, as attachment timelines need its name rather than
    // numbers.
    if (i + 1 == t.keys.size() || k.stepped) {
        std::memcpy(out, k.value, sizeof k.value);
        return true;
    }
    const SSkKey& n = t.keys[i + 1];
    const float span = n.time - k.time;
    const float p = span > 0 ? (time - k.time) / span : 0.0f;
    for (int c = 0; c < 4; ++c) {
        // Only the angle of a rotation goes the short way round. Halfway from a key of 350 to one
        // of 10 gives 350 + 20 * 0.5 = 360, not 180.
        const float delta = t.kind == SkTimelineKind::Rotate && c == 0 ? SkWrapDegrees(n.value[c] - k.value[c])
                                                                       : n.value[c] - k.value[c];
        out[c] = k.value[c] + delta * p;
    }
    return true;
}

}  // namespace

// Moves the skeleton's local values towards the animation's pose at time, by the share alpha. It
// starts from whatever the skeleton holds now, and a timeline that hasn't reached its first key
// changes nothing, so for a pose that doesn't depend on the one before, go back to the setup pose
// first.
void SkAnimation_Apply(const SSkAnimation& animation, CSkSkeleton& skeleton, float time, bool loop, float alpha) {
    // A looping animation of length 2 asked for time 5 plays time 1, and time 2 is the start
    // again. Without looping, times past the end hold the last keys.
    if (loop && animation.duration > 0) time = std::fmod(time, animation.duration);
    for (const SSkTimeline& t : animation.timelines) {
        float v[4];
        const SSkKey* key = nullptr;
        if (!SkSample(t, time, v, &key)) continue;
        // Slot timelines hold final values, not differences from the setup pose. A colour is
        // blended by alpha, but an attachment can't be, so it switches at once however small alpha
        // is.
        if (t.kind == SkTimelineKind::Attachment || t.kind == SkTimelineKind::Colour) {
            if (size_t(t.index) >= skeleton.slots.size()) continue;
            SSkSlot& slot = skeleton.slots[size_t(t.index)];
            if (t.kind == SkTimelineKind::Attachment)
                slot.attachment = key->name.empty() ? nullptr : skeleton.GetAttachment(t.index, key->name);
            else {
                slot.r += (v[0] - slot.r) * alpha, slot.g += (v[1] - slot.g) * alpha;
                slot.b += (v[2] - slot.b) * alpha, slot.a += (v[3] - slot.a) * alpha;
            }
            continue;
        }
        if (size_t(t.index) >= skeleton.bones.size()) continue;
        SSkBone& bone = skeleton.bones[size_t(t.index)];
        const SSkBoneData& setup = *bone.data;
        switch (t.kind) {
        case SkTimelineKind::Rotate:
            // Keys are relative to the setup pose. With setup 30, key 20 and a current rotation of
            // 10, the target is 50, and an alpha of 0.5 gives 10 + 40 * 0.5 = 30. The wrap makes
            // the blend turn the short way.
            bone.rotation += SkWrapDegrees(setup.rotation + v[0] - bone.rotation) * alpha;
            break;
        case SkTimelineKind::Translate:
            bone.x += (setup.x + v[0] - bone.x) * alpha;
            bone.y += (setup.y + v[1] - bone.y) * alpha;
            break;
        case SkTimelineKind::Scale:
            // A scale key multiplies the setup scale, whereas rotation and translation keys are
            // added to it.
            bone.scaleX += (setup.scaleX * v[0] - bone.scaleX) * alpha;
            bone.scaleY += (setup.scaleY * v[1] - bone.scaleY) * alpha;
            break;
        default: break;
        }
    }
}

// The pair is ordered: a mix set from one animation to another doesn't cover the way back. Setting
// the same pair again replaces the time, and a null animation is ignored.
void CSkAnimationState::SetMix(const SSkAnimation* from, const SSkAnimation* to, float seconds) {
    if (from != nullptr && to != nullptr) mixes[{from, to}] = seconds;
}

float CSkAnimationState::GetMix(const SSkAnimation* from, const SSkAnimation* to) const {
    auto it = mixes.find({from, to});
    return it == mixes.end() ? 0.0f : it->second;
}

// Replaces what the track plays. A mix time set for this pair keeps the old entry as previous, so
// Apply can fade from it; otherwise the old entry is dropped and the change is immediate. A
// negative track or a null animation does nothing.
void CSkAnimationState::SetAnimation(int32_t track, const SSkAnimation* animation, bool loop) {
    if (track < 0 || animation == nullptr) return;
    // The list must grow before the reference slot is taken, because resizing can move the
    // entries. Tracks skipped over stay null, which Update and Apply allow for.
    if (size_t(track) >= tracks.size()) tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<Track>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<Track>& slot = tracks[size_t(track)];
    if (slot != nullptr) {
        const float mix = GetMix(slot->animation, animation);
        if (mix > 0) {
            slot->previous.reset();  // only one animation mixes out at a time
            entry->previous = std::move(slot);
            entry->mixDuration = mix;
        }
    }
    slot = std::move(entry);
}

// Empties the entry without shrinking the list, so other track numbers stay valid. The skeleton
// keeps the pose last applied to it.
void CSkAnimationState::ClearTrack(int32_t track) {
    if (track >= 0 && size_t(track) < tracks.size()) tracks[size_t(track)].reset();
}

const CSkAnimationState::Track* CSkAnimationState::Current(int32_t track) const {
    return track >= 0 && size_t(track) < tracks.size() ? tracks[size_t(track)].get() : nullptr;
}

// Only advances the clocks; Apply does the posing. The outgoing animation keeps running during the
// fade and is released once the mix time is up: with a mix of 0.5 and steps of 0.25, that happens
// on the second step.
void CSkAnimationState::Update(float delta) {
    for (auto& t : tracks) {
        if (t == nullptr) continue;
        t->time += delta;
        if (t->previous != nullptr) {
            t->previous->time += delta;
            t->mixTime += delta;
            if (t->mixTime >= t->mixDuration) t->previous.reset();
        }
    }
}

// Poses the skeleton track by track in index order, so where two tracks drive the same bone the
// higher one has the last word. The clocks are left alone, so repeated calls use the same times.
void CSkAnimationState::Apply(CSkSkeleton& skeleton) const {
    for (const auto& t : tracks) {
        if (t == nullptr || t->animation == nullptr) continue;
        float alpha = 1.0f;
        if (t->previous != nullptr && t->previous->animation != nullptr) {
            // The outgoing animation is applied in full first, and the new one is then blended
            // over it. At mixTime 0.1 of a 0.4 mix, alpha is 0.25, a quarter of the way to the new
            // pose.
            SkAnimation_Apply(*t->previous->animation, skeleton, t->previous->time, t->previous->loop, 1.0f);
            alpha = t->mixDuration > 0 ? std::min(1.0f, t->mixTime / t->mixDuration) : 1.0f;
        }
        SkAnimation_Apply(*t->animation, skeleton, t->time, t->loop, alpha);
    }
}

// ---------------------------------------------------------------------------
// Bounds

void CSkBounds::Update(const CSkSkeleton& skeleton) {
    polygons.clear();
    minX = minY = 0;
    maxX = maxY = 0;
    bool first = true;
    for (const SSkSlot& slot : skeleton.slots) {
        if (slot.attachment == nullptr || slot.attachment->type != SkAttachmentType::BoundingBox) continue;
        polygons.emplace_back();
        skeleton.ComputeWorldVertices(slot, *slot.attachment, polygons.back());
        const std::vector<float>& p = polygons.back();
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            // first makes the first vertex set all four limits. Starting from the zeros alone, a
            // skeleton lying between 100 and 200 would get a box that reaches back to 0.
            if (first || p[i] < minX) minX = p[i];
            if (first || p[i] > maxX) maxX = p[i];
            if (first || p[i + 1] < minY) minY = p[i + 1];
            if (first || p[i + 1] > maxY) maxY = p[i + 1];
            first = false;
        }
    }
}

// Even-odd test for each polygon: it counts the edges crossed by a ray from the point towards
// larger x. In a square from 0 to 10, the point (5, 5) crosses only the edge at x = 10, an odd
// count, so it is inside.
bool CSkBounds::ContainsPoint(float x, float y) const {
    for (const std::vector<float>& p : polygons) {
        const size_t n = p.size() / 2;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = p[i * 2], yi = p[i * 2 + 1], xj = p[j * 2], yj = p[j * 2 + 1];
            // The first condition demands that the edge's ends lie on different sides of y. This
            // skips horizontal edges, so yj - yi is never zero in the division, and counts a
            // vertex shared by two edges properly.
            if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

// Tests the segment against the polygon outlines only. One that lies wholly inside a polygon
// crosses no edge and gives false, so a caller that wants it to count must also test an end with
// ContainsPoint.
bool CSkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    auto cross = [](float ax, float ay, float bx, float by, float cx, float cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    for (const std::vector<float>& p : polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const float ax = p[i * 2], ay = p[i * 2 + 1], bx = p[j * 2], by = p[j * 2 + 1];
            // The signs tell on which side of the edge the segment's ends lie, and d3 and d4 do
            // the same the other way round. For the edge (0, 0) to (10, 0) and the segment (5, -5)
            // to (5, 5) they are -50, 50, 50 and -50: both pairs differ, so the two cross.
            const float d1 = cross(ax, ay, bx, by, x1, y1), d2 = cross(ax, ay, bx, by, x2, y2);
            const float d3 = cross(x1, y1, x2, y2, ax, ay), d4 = cross(x1, y1, x2, y2, bx, by);
            // Zero counts as either side, so merely touching is a hit. Four zeros mean that all
            // points lie on one line, which doesn't show whether the two overlap, so that edge
            // isn't counted.
            if (((d1 <= 0 && d2 >= 0) || (d1 >= 0 && d2 <= 0)) && ((d3 <= 0 && d4 >= 0) || (d3 >= 0 && d4 <= 0)) &&
                !(d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0))
                return true;
        }
    }
    return false;
}
