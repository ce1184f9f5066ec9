/*
 * Serialises a VectorData into a ByteWriter: a header with the JPEG tables, the shape and bitmap
 * items, the timeline with its frames and objects, and last the masks. Counts and lengths are
 * written ahead of the data they describe, so a reader can walk the stream in one pass, and the
 * order of the writes is the format itself. Byte blocks are followed by alignment to four.
 * Inconsistent input throws std::invalid_argument, possibly after part of the data is in the
 * writer, so the output must then be dropped.
 */
#include "gamedata/writer/VectorDataWriter.h"

#include <stdexcept>

namespace gamedata {

namespace {

// The padding is not part of any length field; callers write the unpadded size first.
void Padded(ByteWriter& w, const std::vector<uint8_t>& bytes) {
    w.Bytes(bytes.data(), bytes.size());
    w.Align(4);
}

// Turns an element count into a count of tuples: 8 floats at 2 each are 4 vertices, and 7 would
// throw instead of losing the last one.
uint32_t Groups(size_t size, size_t per, const char* what) {
    if (size % per != 0)
        throw std::invalid_argument(std::string("vector data: ") + what + " has a length that is not a multiple of " +
                                    std::to_string(per));
    return uint32_t(size / per);
}

// The type decides which fields follow. For a type other than 1, 2 or 3 only the type word is
// written.
void Fill(ByteWriter& w, const VectorFill& f) {
    w.U32(f.type);
    if (f.type == 1) {
        w.U32(f.colour);
    } else if (f.type == 2) {
        w.U32(f.kind);
        for (float m : f.matrix) w.F32(m);
        for (uint32_t u : f.unused) w.U32(u);
        w.U32(uint32_t(f.stops.size()));
        for (auto& [ratio, colour] : f.stops) {
            w.U32(ratio);
            w.U32(colour);
        }
    } else if (f.type == 3) {
        w.U32(f.kind);
        w.U32(f.bitmapId);
        for (float m : f.matrix) w.F32(m);
        for (uint32_t u : f.unused) w.U32(u);
    }
}

// All counts come first, then the arrays in the same order. Older versions have no count fields
// for fringes, and the loops at the end write whatever the arrays hold, so without these checks
// uncounted data would shift everything after it.
void Mesh(ByteWriter& w, const VectorMesh& m, uint32_t version) {
    if (version < 5 && (!m.fillFringeEdges.empty() || !m.fillFringeNormals.empty()))
        throw std::invalid_argument("vector data: fill fringes need version 5 or above");
    if (version < 6 && (!m.lineFringeEdges.empty() || !m.lineFringeNormals.empty()))
        throw std::invalid_argument("vector data: line fringes need version 6 or above");
    w.U32(m.unused);
    w.I32(m.fillIndex);
    w.I32(m.lineIndex);
    // The rectangle from VectorRectangle has 8 fill floats and 6 indices, so it stores 4 vertices
    // and 2 triangles.
    w.U32(Groups(m.fillVertices.size(), 2, "fill vertices"));
    w.U32(Groups(m.pairs.size(), 2, "pairs"));
    w.U32(Groups(m.fillTriangles.size(), 3, "fill triangles"));
    w.U32(Groups(m.lineVertices.size(), 2, "line vertices"));
    w.U32(Groups(m.lineTriangles.size(), 3, "line triangles"));
    if (version >= 5) {
        w.U32(Groups(m.fillFringeEdges.size(), 2, "fill fringe edges"));
        w.U32(Groups(m.fillFringeNormals.size(), 2, "fill fringe normals"));
    }
    if (version >= 6) {
        w.U32(Groups(m.lineFringeEdges.size(), 2, "line fringe edges"));
        w.U32(Groups(m.lineFringeNormals.size(), 2, "line fringe normals"));
    }
    for (float v : m.fillVertices) w.F32(v);
    for (uint32_t v : m.pairs) w.U32(v);
    for (uint32_t v : m.fillTriangles) w.U32(v);
    for (float v : m.lineVertices) w.F32(v);
    for (uint32_t v : m.lineTriangles) w.U32(v);
    for (uint32_t v : m.fillFringeEdges) w.U32(v);
    for (float v : m.fillFringeNormals) w.F32(v);
    for (uint32_t v : m.lineFringeEdges) w.U32(v);
    for (float v : m.lineFringeNormals) w.F32(v);
}

}  // namespace

void WriteVectorData(ByteWriter& w, const VectorData& d) {
    // Without a stored version the data counts as version 4, whatever d.version says, and Mesh
    // then rejects fringes of either sort.
    uint32_t version = d.versionStored ? d.version : 4;
    // The top bit of the length word marks that a version follows, so the length itself must fit
    // in 31 bits. Ten bytes of tables are stored as 0x8000000A plus a version word, or as plain
    // 0x0000000A.
    if (d.jpegTables.size() >= 0x80000000u) throw std::invalid_argument("vector data: JPEG tables too long");
    if (d.versionStored) {
        w.U32(0x80000000u | uint32_t(d.jpegTables.size()));
        w.U32(d.version);
    } else {
        w.U32(uint32_t(d.jpegTables.size()));
    }
    Padded(w, d.jpegTables);
    w.U32(uint32_t(d.items.size()));
    for (const VectorItem& item : d.items) {
        w.U32(item.type);
        w.U32(item.id);
        // Items of types other than 1 and 2 consist of just their type and id.
        if (item.type == 1) {
            for (uint32_t h : item.shapeHead) w.U32(h);
            w.U32(uint32_t(item.groups.size()));
            for (const VectorStyleGroup& g : item.groups) {
                // The three counts stand together before the first fill, so the loops below must
                // keep the order fills, line colours, meshes.
                w.U32(uint32_t(g.fills.size()));
                w.U32(uint32_t(g.lineColours.size()));
                w.U32(uint32_t(g.meshes.size()));
                for (const VectorFill& f : g.fills) Fill(w, f);
                for (uint32_t c : g.lineColours) w.U32(c);
                for (const VectorMesh& m : g.meshes) Mesh(w, m, version);
            }
        } else if (item.type == 2) {
            const VectorBitmap& b = item.bitmap;
            w.U32(b.kind);
            w.U32(b.width);
            w.U32(b.height);
            w.U32(uint32_t(b.a.size()));
            w.U32(uint32_t(b.b.size()));
            w.U32(uint32_t(b.c.size()));
            // The three blocks run on without padding between them and are aligned once at the
            // end: lengths 5, 3 and 2 take 10 bytes before the padding.
            w.Bytes(b.a.data(), b.a.size());
            w.Bytes(b.b.data(), b.b.size());
            w.Bytes(b.c.data(), b.c.size());
            w.Align(4);
        }
    }
    w.U32(d.timelineUnused);
    w.U32(uint32_t(d.frames.size()));
    for (float b : d.bounds) w.F32(b);
    // The mask count and size belong to the timeline header, but the mask bytes follow only after
    // all frames.
    w.U32(uint32_t(d.masks.size()));
    w.U32(d.maskWidth);
    w.U32(d.maskHeight);
    for (const VectorFrame& f : d.frames) {
        w.U32(uint32_t(f.objects.size()));
        for (float b : f.bounds) w.F32(b);
        for (const VectorObject& o : f.objects) {
            w.U32(o.hasItem);
            w.U32(o.item);
            w.I32(o.depth);
            w.I32(o.clipDepth);
            for (int32_t v : o.multiply) w.I32(v);
            for (int32_t v : o.add) w.I32(v);
            for (float v : o.bounds) w.F32(v);
            for (float v : o.matrix) w.F32(v);
            for (uint32_t v : o.unused) w.U32(v);
        }
    }
    // Each mask has its own length and padding, so masks need not be equally long.
    for (const std::vector<uint8_t>& m : d.masks) {
        w.U32(uint32_t(m.size()));
        Padded(w, m);
    }
}

}  // namespace gamedata
