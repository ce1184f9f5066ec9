// Vertex formats: the layout of one vertex of a game-made vertex buffer, an
// ordered list of elements (a data type and a usage each), kept in a table
// whose slots give the games their ids, and the device declaration that
// tells the vertex batch how to draw vertices of the format.
//
// A format lives as long as a table slot or a vertex buffer holds it: deleting
// a format that buffers still use takes it out of the table (its id names
// nothing any more, and its slot is free) while those buffers keep drawing
// with it. The batch and the device know a format by its code, which is never
// reused, so a new format in the freed slot cannot be mistaken for the old one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace gpu {
class VertexDeclaration;
}

constexpr uint32_t kVertexFormatIdBit = 0x1000000;

// Data types 1-6: one to four floats, a colour word 0xAARRGGBB, four bytes.
enum : int32_t { kVertexFloat1 = 1, kVertexFloat2, kVertexFloat3, kVertexFloat4, kVertexColour, kVertexUbyte4 };
// Usages 1-14; those the writers look for.
enum : int32_t { kUsagePosition = 1, kUsageColour = 2, kUsageNormal = 3, kUsageTexcoord = 4 };
constexpr int32_t kVertexUsageMax = 14;

struct VertexFormatElement {
    uint32_t offset = 0;
    int32_t type = 0;
    int32_t usage = 0;
    uint32_t bit = 0;
};

struct CVertexFormat {
    CVertexFormat();
    ~CVertexFormat();
    CVertexFormat(const CVertexFormat&) = delete;
    CVertexFormat& operator=(const CVertexFormat&) = delete;

    int32_t id = -1;    // slot | 0x1000000 while the table holds it, else -1
    uint32_t code = 0;  // the batch's and the device's name for it: 0x1000000 | a number never reused
    std::vector<VertexFormatElement> elements;
    gpu::VertexDeclaration* declaration = nullptr;
    uint32_t usageMask = 0;
    uint32_t stride = 0;
};
using VertexFormatRef = std::shared_ptr<CVertexFormat>;

uint32_t VertexFormat_TypeSize(int32_t type);
// The format of an id, or nullptr for an id without bit 24, outside the table or deleted.
CVertexFormat* VertexFormat_Get(int32_t id);
VertexFormatRef VertexFormat_Ref(int32_t id);
// Appends an element at the current stride; answers the new stride.
uint32_t VertexFormat_AddElement(CVertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
// Puts the format in the first free slot (or a new one) and gives it its id.
CVertexFormat* VertexFormat_Register(const VertexFormatRef& format);
// Takes the format of an id out of the table; false when the id names none.
bool VertexFormat_Delete(uint32_t id);
int32_t VertexFormat_TableSize();
bool VertexFormat_BuildDeclaration(CVertexFormat* format);
void VertexFormat_ReleaseDeclaration(CVertexFormat* format);
// The device is going away: every declaration is released (built again when next drawn).
void VertexFormat_ReleaseAllDeclarations();
// Empties the table and the builder.
void VertexFormat_FreeAll();

// For the vertex batch: the stride of a format code, and setting its declaration on the device.
uint32_t VertexFormat_CodeStride(uint32_t code);
bool VertexFormat_SetOnDevice(uint32_t code);

// The format being built by vertex_format_begin .. vertex_format_end.
struct VertexFormatBuilder {
    VertexFormatRef open;
    uint32_t nextBit = 0;
};
extern VertexFormatBuilder g_VertexFormatBuilder;
