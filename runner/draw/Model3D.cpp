/*
 * Keeps a table of 3D models, each a list of records made of a kind and ten values, which can be
 * saved and loaded as text. The first draw with a given texture replays the records through the
 * Prim3D calls into a GraphicsRecorder, which gathers vertices as points, lines and triangles.
 * Later draws with that texture use the recorder's vertex buffers and skip the replay. Changing
 * the draw colour recolours the gathered vertices and makes the buffers anew. Clearing a model
 * drops its records and recorders together.
 */
#include "draw/Model3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "draw/Draw_State.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Matrix.h"
#include "gfx/TextureHandle.h"
#include "gfx/TexturePage.h"

namespace {

// Kinds run from 0 to 15, the cases of the switch in CModel3D::Draw. A new kind needs a case there
// and, if it has integer values, an entry in Model3D_IntegerFields.
constexpr int32_t kModelKinds = 16;
// A model file longer than this many records is taken as damaged: no game
// model comes near it, and it bounds what a hostile count can make us allocate.
constexpr int32_t kMaxModelRecords = 4 * 1024 * 1024;

// A model's number is its place here. A destroyed model leaves a null slot, which Model3D_Create
// fills again.
std::vector<CModel3D*> g_Models;

void AppendVertices(RecorderList& list, const Vertex3D* v, int32_t n) {
    list.vertices.insert(list.vertices.end(), v, v + n);
}

// Lines: the line break characters and 0 bytes before a line are skipped; a
// line runs to the next of them or to the end.
class LineReader {
public:
    // Keeps a pointer to the caller's text without copying it, so the text must outlive the
    // reader.
    LineReader(const char* text, size_t size) : text_(text), size_(size) {}
    bool Next(std::string* line) {
        while (at_ < size_ && (text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\0')) ++at_;
        if (at_ >= size_) return false;
        const size_t start = at_;
        while (at_ < size_ && text_[at_] != '\n' && text_[at_] != '\r' && text_[at_] != '\0') ++at_;
        line->assign(text_ + start, at_ - start);
        return true;
    }

private:
    const char* text_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

// ---- Graphics recorder -------------------------------------------------------------

void GraphicsRecorder::ReleaseBuffers() {
    for (RecorderList& l : lists) {
        // Only the device side goes. The vertices stay in the list, and the next
        // GraphicsRecorder_Draw builds a buffer from them.
        if (l.hasBuffer) VertexBuffer_ReleaseDevice(&l.buffer);
        l.buffer = PooledVertexBuffer{};
        l.hasBuffer = false;
    }
}

// Strips and fans are broken up into separate lines and triangles, so that pieces recorded one
// after another share a list and go out in one draw call.
void GraphicsRecorder_Record(GraphicsRecorder* r, int32_t kind, int32_t count, const Vertex3D* v) {
    if (r == nullptr || count <= 0 || v == nullptr) return;
    switch (kind) {
        case 2: AppendVertices(r->lists[kRecorderLines], v, count); break;
        case 3:
            for (int32_t i = 0; i + 1 < count; ++i) AppendVertices(r->lists[kRecorderLines], v + i, 2);
            break;
        case 4: AppendVertices(r->lists[kRecorderTriangles], v, count); break;
        case 5:
            for (int32_t i = 0; i + 2 < count; ++i) {
                // In a strip the winding alternates, so odd triangles are stored backwards to face
                // the same way as the even ones. Vertices 0 to 3 give 0-1-2 and then 3-2-1.
                const Vertex3D t[3] = {v[i], v[i + 1], v[i + 2]};
                const Vertex3D odd[3] = {v[i + 2], v[i + 1], v[i]};
                AppendVertices(r->lists[kRecorderTriangles], i % 2 == 0 ? t : odd, 3);
            }
            break;
        case 6:
            for (int32_t i = 0; i + 2 < count; ++i) {
                // The triangles of a fan share vertex 0: five vertices give 0-1-2, 0-2-3 and
                // 0-3-4.
                const Vertex3D t[3] = {v[0], v[i + 1], v[i + 2]};
                AppendVertices(r->lists[kRecorderTriangles], t, 3);
            }
            break;
        default: AppendVertices(r->lists[kRecorderPoints], v, count); break;
    }
}

void GraphicsRecorder_SetColour(GraphicsRecorder* r, uint32_t colour) {
    if (r == nullptr) return;
    // The lowest bit is cleared here and in CModel3D::Draw, so the two colours compare equal when
    // nothing has changed. Vertices that carry the recorded colour follow the new one; others keep
    // their own.
    colour &= ~1u;
    for (RecorderList& l : r->lists)
        for (Vertex3D& v : l.vertices)
            if (v.colour == r->recordedColour) v.colour = colour;
    // The buffers hold the old colours, so they go and the next draw uploads the changed vertices.
    r->ReleaseBuffers();
    r->recordedColour = colour;
}

void GraphicsRecorder_Draw(GraphicsRecorder* r, float x, float y, float z) {
    if (r == nullptr) return;
    // Anything already batched has to be drawn before the world matrix changes under it.
    GraphicsFlush();
    float world[16], translation[16], moved[16];
    Graphics_GetMatrix(kMatrixWorld, world);
    Matrix_Identity(translation);
    translation[12] = x, translation[13] = y, translation[14] = z;
    // The offset is combined with the world matrix in force and does not replace it, so a
    // transform set by the game still applies to the model.
    Matrix_Multiply(moved, translation, world);
    Graphics_SetMatrix(kMatrixWorld, moved);
    const bool repeat = GPUState_GetRepeat();
    GPUState_SetRepeat(true);
    // The key is looked up at every draw: a texture gone since the recording
    // (its handle now names nothing) draws the model untextured.
    TextureHandleTarget target;
    GPUTexture* texture = r->textureKey != -1.0 && TextureHandle_Resolve(r->textureKey, &target)
                              ? TexturePage_GetTexture(target.page)
                              : nullptr;
    // Indexed like the recorder's lists: list 0 is drawn as triangles, 1 as lines and 2 as points.
    // The order must agree with the kRecorder constants.
    static const int32_t kKinds[3] = {4, 2, 1};
    for (int i = 0; i < 3; ++i) {
        RecorderList& l = r->lists[i];
        if (l.vertices.empty()) continue;
        if (!l.hasBuffer) {
            l.vertices.shrink_to_fit();
            const uint32_t count = uint32_t(l.vertices.size());
            // The format is chosen for a stride of 36, so Vertex3D has to stay 36 bytes long. If
            // creation fails, hasBuffer remains false and the next draw tries again.
            if (!VertexBuffer_Create(&l.buffer, VertexFormat_CodeForStride(36), count, 0)) continue;
            l.hasBuffer = true;
            VertexBuffer_Upload(&l.buffer, l.vertices.data(), count * uint32_t(sizeof(Vertex3D)));
        }
        VertexBuffer_DrawFrozen(kKinds[i], int32_t(l.vertices.size()), 0, 0, texture, &l.buffer);
    }
    GPUState_SetRepeat(repeat);
    Graphics_SetMatrix(kMatrixWorld, world);
    Graphics_UpdateCullRect();
}

// ---- Model -------------------------------------------------------------------------

void CModel3D::AddRecord(int32_t kind, const Model3DRecord::Value* values) {
    if (records.size() == records.capacity()) records.reserve(records.empty() ? 32 : records.size() * 2);
    Model3DRecord r;
    r.kind = kind;
    // Copies all ten values as raw bytes, whether integer or float, so `values` must point to ten
    // of them even for a kind that uses fewer.
    std::memcpy(r.values, values, sizeof r.values);
    records.push_back(r);
}

void CModel3D::Clear() {
    records.clear();
    records.shrink_to_fit();
    // The recorders hold vertices made from the old records, so they cannot outlive them.
    for (GraphicsRecorder* r : recorders) delete r;
    recorders.clear();
}

// Bit i is set when value i is stored as an integer. For kind 11, bits 8 and 9 match the n(8) and
// n(9) that Draw reads. Saving, loading and adding records all go by this mask, so it has to agree
// with Draw's switch.
uint32_t Model3D_IntegerFields(int32_t kind) {
    switch (kind) {
        case 3: return 1u << 3;
        case 5: return 1u << 5;
        case 7: return 1u << 6;
        case 9: return 1u << 8;
        case 11:
        case 12: return (1u << 8) | (1u << 9);
        case 13: return 1u << 8;
        default: return 0;
    }
}

std::string CModel3D::SaveText() const {
    std::string text = "100\n" + std::to_string(records.size()) + "\n";
    // The longest float has 39 digits before the point; with a space, a sign, the point and four
    // decimals that is 46 characters, which fits.
    char field[64];
    for (const Model3DRecord& r : records) {
        text += std::to_string(r.kind);
        const uint32_t ints = Model3D_IntegerFields(r.kind);
        // All ten values are written, used or not, with four decimals: 1.23456 is saved as 1.2346.
        for (int i = 0; i < 10; ++i) {
            const double v = (ints >> i & 1) ? double(r.values[i].i) : double(r.values[i].f);
            std::snprintf(field, sizeof field, " %10.4f", v);
            text += field;
        }
        text += "\n";
    }
    return text;
}

// Reads what SaveText writes: a line "100", the record count, then one line per record. The old
// contents go first, and a damaged record empties the model again, so a failed load leaves no
// half-read model.
bool CModel3D::LoadText(const char* text, size_t size) {
    Clear();
    LineReader lines(text, size);
    std::string line;
    if (!lines.Next(&line) || line != "100") return false;
    if (!lines.Next(&line)) return false;
    const long count = std::atol(line.c_str());
    if (count < 0 || count > kMaxModelRecords) {
        dbg_csol->Output("d3d_model_load - bad record count %ld\n", count);
        return false;
    }
    // Room for the records the text can hold at most (a record takes two bytes
    // or more), so that a count the lines do not back allocates nothing large.
    if (count > 0) records.reserve(std::min(size_t(count), size / 2));
    // Values missing from a line keep those of the line before.
    int kind = 0;
    float v[10] = {};
    for (long n = 0; n < count; ++n) {
        if (!lines.Next(&line)) {
            dbg_csol->Output("d3d_model_load - the file ends after %ld of %ld records\n", n, count);
            Clear();
            return false;
        }
        // The kind starts from 0 on each line, unlike the values, which carry over.
        kind = 0;
        std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &kind, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8], &v[9]);
        bool finite = true;
        // sscanf accepts "inf" and "nan" for %f, so such values have to be turned away here.
        for (float f : v) finite = finite && std::isfinite(f);
        if (kind < 0 || kind >= kModelKinds || !finite) {
            dbg_csol->Output("d3d_model_load - damaged record %ld\n", n + 1);
            Clear();
            return false;
        }
        Model3DRecord r;
        r.kind = kind;
        const uint32_t ints = Model3D_IntegerFields(kind);
        for (int i = 0; i < 10; ++i) {
            if (ints >> i & 1) {
                // Truncated into range: a number no int32 holds is damage too.
                if (!(v[i] > -2147483648.0f && v[i] < 2147483648.0f)) {
                    dbg_csol->Output("d3d_model_load - damaged record %ld\n", n + 1);
                    Clear();
                    return false;
                }
                r.values[i].i = int32_t(v[i]);
            } else {
                r.values[i].f = v[i];
            }
        }
        records.push_back(r);
    }
    return true;
}

// Looks for the recorder made for this texture and draws it, recoloured if the draw colour has
// changed since. If there is none, the records are replayed once to make it.
void CModel3D::Draw(float x, float y, float z, double texture) {
    for (GraphicsRecorder* r : recorders) {
        if (r->textureKey != texture) continue;
        const uint32_t colour = GetDrawColourDirect() & ~1u;
        if (r->recordedColour != colour) GraphicsRecorder_SetColour(r, colour);
        GraphicsRecorder_Draw(r, x, y, z);
        return;
    }
    // Recorders of entry handles that name nothing now can never be drawn
    // again (those numbers are not given twice): they go before one is added,
    // so a game that keeps remaking a sprite does not pile them up.
    TextureHandleTarget named;
    // The predicate also deletes the recorder, which works because erase_if calls it once per
    // element. Keys below kTextureHandleEntryBase, among them -1 for no texture, are kept.
    std::erase_if(recorders, [&named](GraphicsRecorder* old) {
        if (old->textureKey < kTextureHandleEntryBase || TextureHandle_Resolve(old->textureKey, &named)) return false;
        delete old;
        return true;
    });
    auto* r = new GraphicsRecorder();
    r->textureKey = texture;
    r->recordedColour = GetDrawColourDirect() & ~1u;
    recorders.push_back(r);
    // The result is dropped: the call clears the mark, so that the one after the loop tells of
    // this recording alone.
    Prim3D_TakeUsedDrawColour();
    Prim3D_SetRecordingTarget(r);
    for (const Model3DRecord& rec : records) {
        // Both read the same slot, as a float or as an integer. Which one is right depends on the
        // kind, as Model3D_IntegerFields sets out.
        const auto f = [&rec](int i) { return rec.values[i].f; };
        const auto n = [&rec](int i) { return rec.values[i].i; };
        switch (rec.kind) {
            // The primitive kind is stored as a float, so it is rounded to the nearest whole
            // number.
            case 0: Prim3D_Begin(int32_t(std::lround(f(0))), texture); break;
            case 1: Prim3D_End(); break;
            case 2: Prim3D_Vertex(f(0), f(1), f(2)); break;
            case 3: Prim3D_VertexColour(f(0), f(1), f(2), n(3), f(4)); break;
            case 4: Prim3D_VertexTexture(f(0), f(1), f(2), f(3), f(4)); break;
            case 5: Prim3D_VertexTextureColour(f(0), f(1), f(2), f(3), f(4), n(5), f(6)); break;
            case 6: Prim3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5)); break;
            case 7: Prim3D_VertexNormalColour(f(0), f(1), f(2), f(3), f(4), f(5), n(6), f(7)); break;
            case 8: Prim3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
            case 9: Prim3D_VertexNormalTextureColour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), n(8), f(9)); break;
            case 10: Prim3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            case 11: Prim3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9)); break;
            case 12: Prim3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9)); break;
            case 13: Prim3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8)); break;
            case 14: Prim3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            case 15: Prim3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            default: break;
        }
    }
    // When no record took the draw colour, 0 is noted instead, and the next recolouring will not
    // touch vertices that merely happened to match the current colour.
    if (!Prim3D_TakeUsedDrawColour()) r->recordedColour = 0;
    // The target must be taken away before anything else is drawn, or later Prim3D calls would
    // still go to this recorder.
    Prim3D_SetRecordingTarget(nullptr);
    GraphicsRecorder_Draw(r, x, y, z);
}

// ---- Model table -------------------------------------------------------------------

CModel3D* Model3D_Get(int32_t index) {
    if (index < 0 || index >= int32_t(g_Models.size())) return nullptr;
    return g_Models[size_t(index)];
}

// Takes the first empty slot before growing the table. After model 1 of 0 to 2 is destroyed, the
// next one created is 1 again.
int32_t Model3D_Create() {
    for (size_t i = 0; i < g_Models.size(); ++i) {
        if (g_Models[i] == nullptr) {
            g_Models[i] = new CModel3D();
            return int32_t(i);
        }
    }
    if (g_Models.size() == g_Models.capacity()) g_Models.reserve(g_Models.size() + 16);
    g_Models.push_back(new CModel3D());
    return int32_t(g_Models.size() - 1);
}

void Model3D_Destroy(int32_t index) {
    CModel3D* m = Model3D_Get(index);
    if (m == nullptr) return;
    delete m;
    // The slot is emptied and not erased, so the other models keep their numbers.
    g_Models[size_t(index)] = nullptr;
}

void Model3D_Clear(int32_t index) {
    if (CModel3D* m = Model3D_Get(index)) m->Clear();
}

bool Model3D_Save(int32_t index, const char* name) {
    CModel3D* m = Model3D_Get(index);
    if (m == nullptr || name == nullptr) return false;
    const std::string text = m->SaveText();
    return SaveFile_WriteFile(name, text.data(), text.size());
}

bool Model3D_Load(int32_t index, const char* name) {
    CModel3D* m = Model3D_Get(index);
    if (m == nullptr || name == nullptr) return false;
    int32_t size = 0;
    // A file in the save area is preferred to one of the same name in the bundle.
    uint8_t* bytes = SaveFile_Exists(name) ? SaveFile_ReadFile(name, &size) : BundleFile_ReadFile(name, &size);
    if (bytes == nullptr) {
        m->Clear();
        return false;
    }
    const bool ok = size > 0 && m->LoadText(reinterpret_cast<const char*>(bytes), size_t(size));
    // The buffer belongs to this function. LoadText has copied what it needs by now, so it is
    // freed whether or not the load succeeded.
    MemoryManager::Free(bytes);
    // Also covers an empty file, for which LoadText does not run and the old records would still
    // be there.
    if (!ok) m->Clear();
    return ok;
}

void Model3D_Draw(int32_t index, float x, float y, float z, double texture) {
    if (CModel3D* m = Model3D_Get(index)) m->Draw(x, y, z, texture);
}

void Model3D_AddRecord(int32_t index, int32_t kind, std::initializer_list<double> values) {
    CModel3D* m = Model3D_Get(index);
    if (m == nullptr) return;
    Model3DRecord::Value v[10] = {};
    const uint32_t ints = Model3D_IntegerFields(kind);
    int i = 0;
    for (double d : values) {
        // Values past the tenth are dropped, and those not given stay zero. For kind 3, the values
        // {1, 2, 3, 255, 0.5} store 255 as an integer and the rest as floats.
        if (i >= 10) break;
        if (ints >> i & 1) v[i].i = int32_t(d);
        else v[i].f = float(d);
        ++i;
    }
    m->AddRecord(kind, v);
}

void Model3D_DestroyAll() {
    for (CModel3D* m : g_Models) delete m;
    // With the table empty, numbering starts again from 0.
    g_Models.clear();
}
