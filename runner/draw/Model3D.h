// 3D models: recorded lists of 3D drawing calls that the d3d_model_ built-ins
// fill, save to a text file, load and draw. Drawing replays the records once
// per texture into a graphics recorder, which keeps the vertices as triangle,
// line and point lists with device buffers of their own, so that later draws
// with the same texture are at most three draw calls.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "draw/Prim3D.h"
#include "gfx/VertexBatch.h"

// One recorded call: its kind (0 begin, 1 end, 2..9 the vertex kinds, 10..15
// the shapes) and ten values; integer-valued fields hold integers.
struct Model3DRecord {
    int32_t kind = 0;
    union Value {
        float f;
        int32_t i;
    } values[10] = {};
};

struct RecorderList {
    std::vector<Vertex3D> vertices;
    PooledVertexBuffer buffer;  // no device buffer until first drawn
    bool hasBuffer = false;
};

class GraphicsRecorder {
public:
    uint32_t recordedColour = 0;  // the draw colour (bit 0 clear) the vertices took; 0 when none took it
    double textureKey = -1.0;     // the texture handle recorded with and drawn with, -1 none
    RecorderList lists[3];        // triangles, lines, points

    GraphicsRecorder() = default;
    GraphicsRecorder(const GraphicsRecorder&) = delete;
    GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;
    ~GraphicsRecorder() { ReleaseBuffers(); }
    void ReleaseBuffers();
};

enum : int { kRecorderTriangles = 0, kRecorderLines = 1, kRecorderPoints = 2 };

void GraphicsRecorder_Record(GraphicsRecorder* recorder, int32_t kind, int32_t count, const Vertex3D* vertices);
void GraphicsRecorder_SetColour(GraphicsRecorder* recorder, uint32_t colour);
void GraphicsRecorder_Draw(GraphicsRecorder* recorder, float x, float y, float z);

class CModel3D {
public:
    std::vector<Model3DRecord> records;
    std::vector<GraphicsRecorder*> recorders;

    CModel3D() = default;
    CModel3D(const CModel3D&) = delete;
    CModel3D& operator=(const CModel3D&) = delete;
    ~CModel3D() { Clear(); }

    void AddRecord(int32_t kind, const Model3DRecord::Value* values);
    void Clear();
    // The model as the text of its file.
    std::string SaveText() const;
    // Replaces the model by the text of a file; false (the model left empty)
    // when the text is not a model.
    bool LoadText(const char* text, size_t size);
    void Draw(float x, float y, float z, double texture);
};

// The model table. Operations with an index that names no model do nothing
// (or answer 0).
int32_t Model3D_Create();
void Model3D_Destroy(int32_t index);
void Model3D_Clear(int32_t index);
CModel3D* Model3D_Get(int32_t index);
// Writes the model into the save area under the name; false when it cannot.
bool Model3D_Save(int32_t index, const char* name);
// Loads the named file, the save area's copy first, else the program area's.
bool Model3D_Load(int32_t index, const char* name);
void Model3D_Draw(int32_t index, float x, float y, float z, double texture);
// Appends a record of the kind with its values (unlisted ones 0); the fields
// the kind keeps as integers (colours, the closed flag, steps) are truncated.
void Model3D_AddRecord(int32_t index, int32_t kind, std::initializer_list<double> values);
// The places of a kind's integer-valued fields, a bit per value.
uint32_t Model3D_IntegerFields(int32_t kind);
// Destroys every model (between games and tests).
void Model3D_DestroyAll();
