/*
 * Keeps two views of the same vertex formats: a table of slots that gives the games their ids, and
 * a map by code that serves drawing. A format enters the map when it is constructed and leaves it
 * when destroyed, so a code still resolves after the id has been deleted, for as long as something
 * holds the format. Elements are appended first, then the format is registered in a slot. Its
 * device declaration is built only when a code is first set on the device, and can be dropped and
 * rebuilt at any time from the stored elements.
 */
#include "gfx/VertexFormat_Main.h"

#include <unordered_map>

#include "gfx/Graphics_Device.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"

VertexFormatBuilder g_VertexFormatBuilder;

namespace {

std::vector<VertexFormatRef> g_Formats;
// Formats by code, for the batch. Never destroyed: formats held by other
// modules' tables may be freed after this file's objects at exit.
std::unordered_map<uint32_t, CVertexFormat*>& FormatsByCode() {
    static auto* formats = new std::unordered_map<uint32_t, CVertexFormat*>();
    return *formats;
}
uint32_t g_NextCode = 0;

// Several usages share one device usage (5 with 6, 7 with 8), and 14 or an unlisted value ends up
// as the sample usage.
uint8_t DeclarationUsage(int32_t usage) {
    switch (usage) {
        case 1: return gpu::DECLUSAGE_POSITION;
        case 2: return gpu::DECLUSAGE_COLOR;
        case 3: return gpu::DECLUSAGE_NORMAL;
        case 4: return gpu::DECLUSAGE_TEXCOORD;
        case 5:
        case 6: return gpu::DECLUSAGE_BLENDWEIGHT;
        case 7:
        case 8: return gpu::DECLUSAGE_TANGENT;
        case 9: return gpu::DECLUSAGE_BINORMAL;
        case 10: return gpu::DECLUSAGE_TESSFACTOR;
        case 11: return gpu::DECLUSAGE_POSITIONT;
        case 12: return gpu::DECLUSAGE_FOG;
        case 13: return gpu::DECLUSAGE_DEPTH;
        default: return gpu::DECLUSAGE_SAMPLE;
    }
}

}  // namespace

CVertexFormat::CVertexFormat() {
    // The counter is raised before use, so the first code is 0x1000001. The mask keeps the number
    // below bit 24, which the next line then sets.
    g_NextCode = (g_NextCode + 1) & 0xFFFFFF;
    code = kVertexFormatIdBit | g_NextCode;
    FormatsByCode()[code] = this;
}

CVertexFormat::~CVertexFormat() {
    // Vertices of this format still waiting in the batch are drawn first.
    if (g_VertexBatch.kind >= 0 && g_VertexBatch.code == code) GraphicsFlush();
    VertexFormat_ReleaseDeclaration(this);
    FormatsByCode().erase(code);
}

uint32_t VertexFormat_TypeSize(int32_t type) {
    static const uint32_t kSizes[7] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

CVertexFormat* VertexFormat_Get(int32_t id) { return VertexFormat_Ref(id).get(); }

VertexFormatRef VertexFormat_Ref(int32_t id) {
    // The signed comparison turns away negative ids together with those lacking bit 24. Id
    // 0x1000002 then leaves slot 2.
    if (id < static_cast<int32_t>(kVertexFormatIdBit)) return nullptr;
    const uint32_t slot = static_cast<uint32_t>(id) & ~kVertexFormatIdBit;
    if (slot >= g_Formats.size()) return nullptr;
    return g_Formats[slot];
}

// Elements are packed without padding, so the order of calls fixes the layout: a three-float
// position followed by a colour gets offsets 0 and 12 and leaves the stride at 16. A type outside
// 1-6 is still appended but adds no bytes.
uint32_t VertexFormat_AddElement(CVertexFormat* f, int32_t type, int32_t usage, uint32_t bit) {
    VertexFormatElement e;
    e.offset = f->stride;
    e.type = type;
    e.usage = usage;
    e.bit = bit;
    f->elements.push_back(e);
    f->usageMask |= bit;
    f->stride = e.offset + VertexFormat_TypeSize(type);
    return f->stride;
}

// The format must not be null, since its id is written here. The scan takes the lowest empty slot,
// so the id of a deleted format is handed out again.
CVertexFormat* VertexFormat_Register(const VertexFormatRef& f) {
    size_t slot = 0;
    while (slot < g_Formats.size() && g_Formats[slot]) ++slot;
    if (slot == g_Formats.size()) g_Formats.emplace_back();
    g_Formats[slot] = f;
    f->id = static_cast<int32_t>(kVertexFormatIdBit | slot);
    return f.get();
}

bool VertexFormat_Delete(uint32_t id) {
    for (VertexFormatRef& f : g_Formats) {
        if (!f || static_cast<uint32_t>(f->id) != id) continue;
        // Queued drawing goes out before the table lets go of the format. The id is cleared ahead
        // of the reset because buffers may keep the format alive, and afterwards this reference is
        // gone.
        GraphicsFlush();
        f->id = -1;
        f.reset();
        return true;
    }
    return false;
}

int32_t VertexFormat_TableSize() { return static_cast<int32_t>(g_Formats.size()); }

bool VertexFormat_BuildDeclaration(CVertexFormat* f) {
    if (f->declaration != nullptr) return true;
    if (g_Display.device == nullptr) return false;
    std::vector<gpu::VertexElement> elements;
    for (size_t i = 0; i < f->elements.size(); ++i) {
        const VertexFormatElement& e = f->elements[i];
        gpu::VertexElement d;
        d.offset = e.offset;
        // Device types count from zero, so a three-float element (3) becomes 2; a type out of
        // range becomes 0.
        d.type = static_cast<uint8_t>(e.type >= 1 && e.type <= 6 ? e.type - 1 : 0);
        d.usage = DeclarationUsage(e.usage);
        uint32_t index = 0;
        // Counts the earlier elements of the same usage, so the first texture coordinate gets
        // index 0 and the second gets 1.
        for (size_t k = 0; k < i; ++k)
            if (f->elements[k].usage == e.usage) ++index;
        d.usageIndex = static_cast<uint8_t>(index);
        elements.push_back(d);
    }
    f->declaration = g_Display.device->CreateVertexDeclaration(elements.data(), uint32_t(elements.size()));
    return f->declaration != nullptr;
}

void VertexFormat_ReleaseDeclaration(CVertexFormat* f) {
    if (f->declaration != nullptr && g_Display.device != nullptr) g_Display.device->ReleaseVertexDeclaration(f->declaration);
    // The pointer is cleared even without a device, so that the next build makes a new declaration
    // instead of keeping a stale one.
    f->declaration = nullptr;
}

void VertexFormat_ReleaseAllDeclarations() {
    // Walks the map by code and not the table, to reach formats that only a vertex buffer or the
    // open builder still holds.
    for (auto& entry : FormatsByCode()) VertexFormat_ReleaseDeclaration(entry.second);
}

void VertexFormat_FreeAll() {
    GraphicsFlush();
    g_VertexFormatBuilder = VertexFormatBuilder{};
    g_Formats.clear();
}

uint32_t VertexFormat_CodeStride(uint32_t code) {
    auto it = FormatsByCode().find(code);
    return it != FormatsByCode().end() ? it->second->stride : 0;
}

bool VertexFormat_SetOnDevice(uint32_t code) {
    auto it = FormatsByCode().find(code);
    if (it == FormatsByCode().end() || g_Display.device == nullptr) return false;
    if (!VertexFormat_BuildDeclaration(it->second)) return false;
    g_Display.device->SetVertexDeclaration(it->second->declaration);
    return true;
}
