/*
 * Turns a GameData into the bytes of a FORM container: chunks written one after another in
 * chunkOrder, with a tag and a body size in front of each body. A position that is not known yet
 * is reserved as a slot and patched once its target has been written, so offsets are counted from
 * the start of the output. Images are packed before the first chunk, and string pools, a texture
 * item counter and the start of each code entry carry state from chunk to chunk. That state makes
 * chunk order matter: names and references in VARI and FUNC need CODE before them and STRG after
 * them. The remaining functions write two smaller FORM files with the same framing, save bytes to
 * disk, and prepare audio records and sprite masks.
 */
#include "gamedata/writer/ContainerWriter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "gamedata/writer/ByteWriter.h"
#include "gamedata/writer/ImageCodec.h"
#include "gamedata/writer/TexturePacker.h"
#include "gamedata/writer/VectorDataWriter.h"

namespace gamedata {

namespace {

// An action takes 14 words of 4 bytes, 56 bytes in all, and word 8 counted from zero puts the code
// id 32 bytes into it.
constexpr int kActionWords = 14;
constexpr int kActionCodeWord = 8;

// Where the room order starts in the header body, by format version.
uint32_t RoomOrderPosition(uint8_t format) {
    // These positions follow from the fields Gen8 lays out, so a field added or resized there
    // changes them. 100 is where buildData ends, 104 adds displayName, 112 activeTargets, 120
    // functionClasses, 124 steamAppId and 128 debuggerPort. The oldest position, 36, falls inside
    // the 16-byte guid that starts at 24, so 12 bytes of it are kept.
    if (format < 8) return 36;
    if (format <= 9) return 100;
    if (format == 10) return 104;
    if (format == 11) return 112;
    if (format == 12) return 120;
    if (format == 13) return 124;
    return 128;
}

// Writes the count and reserves one slot per item, including the absent ones, so that an item's
// index in the file equals its index in the vector. The caller then writes the records and patches
// the slots of the items that are present; the slot of an absent item stays as reserved.
template <typename T>
void WriteOffsetTable(ByteWriter& w, const std::vector<std::optional<T>>& items, std::vector<uint32_t>& slots) {
    w.U32(uint32_t(items.size()));
    slots.clear();
    for (size_t i = 0; i < items.size(); ++i) slots.push_back(w.Slot());
}

// Good for one container: Run moves the output away at its end, and the flags and counters below
// are not reset.
class Writer {
public:
    // Keeps a reference to the game, and later pointers to its images, so the GameData must
    // outlive the Writer and stay unchanged while Run works.
    explicit Writer(const GameData& game) : m_game(game), m_w(m_out) {}

    // Packs the images, writes the chunks, then fills in what could not be known earlier. Input
    // that does not fit the format ends in std::invalid_argument, and the partly built output is
    // dropped with the Writer.
    std::vector<uint8_t> Run() {
        // Tags are checked before anything is written because WriteChunk copies exactly four
        // characters from each, which a shorter string does not have.
        for (const std::string& tag : m_game.chunkOrder)
            if (tag.size() != 4) throw std::invalid_argument("chunk tag \"" + tag + "\" is not four characters");
        // Packing comes first because the items are numbered here, and the chunks that refer to
        // them may be written before TPAG.
        PackPages();
        // Pool and LatePool choose their pool by this flag, so it has to be set before the first
        // chunk is written.
        m_stringsInStrg = std::find(m_game.chunkOrder.begin(), m_game.chunkOrder.end(), "STRG") != m_game.chunkOrder.end();
        m_w.Bytes("FORM", 4);
        uint32_t formSize = m_w.Slot();
        for (const std::string& tag : m_game.chunkOrder) WriteChunk(tag);
        // Checked after the chunks, when it is known whether anything asked for an item. A game
        // without images may leave TPAG out.
        if (!m_tpagRefs.empty() && !m_tpagWritten)
            throw std::invalid_argument("sprites, backgrounds or fonts need texture-page entries but the chunk order has no TPAG");
        // Texture references are resolved after the last chunk, so TPAG may stand before or after
        // the chunks that use it.
        for (auto& [slot, item] : m_tpagRefs) m_w.Patch(slot, m_itemOffsets[item]);
        // The stored size leaves out the FORM tag and the size word itself, 4 + 4 = 8 bytes.
        m_w.Patch(formSize, m_w.Pos() - 8);
        return std::move(m_out);
    }

private:
    // Strings live in STRG when the container has one (all chunks before it refer there); chunks
    // without a STRG to refer to keep their strings at the end of their own bodies.
    StringPool& Pool() { return m_stringsInStrg && !m_strgWritten ? m_sharedStrings : m_chunkStrings; }
    // VARI and FUNC run their entries to the end of the body, so their names must live elsewhere.
    StringPool& LatePool() {
        // Once STRG is written the shared pool has been flushed, and a name added to it afterwards
        // would get no text in the file. Failing here keeps such a reference from being written.
        if (!m_stringsInStrg || m_strgWritten)
            throw std::invalid_argument("VARI and FUNC keep their names in STRG, which must follow them in the chunk order");
        return m_sharedStrings;
    }

    // ---- texture pages ----
    void PackPages() {
        // The order of collection, sprites with their frames, then backgrounds, then fonts, is the
        // numbering that ItemRef counts through. SPRT, BGND and FONT must therefore be written in
        // that order, with none left out while it still has images, or references go to the wrong
        // items. A new source of images needs its place both here and in the chunk order.
        std::vector<const Image*> images;
        for (const auto& s : m_game.sprites)
            if (s)
                for (const Image& f : s->frames) images.push_back(&f);
        for (const auto& b : m_game.backgrounds)
            if (b && b->image) images.push_back(&*b->image);
        for (const auto& f : m_game.fonts)
            if (f && f->image) images.push_back(&*f->image);
        m_packed = PackTextures(images, m_game.maxPageSize);
    }
    // Placeholder for the offset of the next texture-page item (items are taken in packing order).
    void ItemRef() { m_tpagRefs.emplace_back(m_w.Slot(), m_nextItem++); }

    // Writes one chunk with its tag and size. The handler called for the tag writes the body
    // alone; the strings, the padding and the size are added here for all of them.
    void WriteChunk(const std::string& tag) {
        // A raw chunk wins over the built-in handler of the same tag, and its body is copied as it
        // stands, with neither strings nor padding added. This is also the way to write a tag that
        // has no handler.
        for (const RawChunk& raw : m_game.extraChunks) {
            if (raw.tag == tag) {
                m_w.Bytes(tag.data(), 4);
                m_w.U32(uint32_t(raw.body.size()));
                m_w.Bytes(raw.body.data(), raw.body.size());
                return;
            }
        }
        m_w.Bytes(tag.data(), 4);
        uint32_t sizeSlot = m_w.Slot();
        uint32_t start = m_w.Pos();
        if (tag == "GEN8") Gen8();
        else if (tag == "OPTN") Optn();
        else if (tag == "LANG") Lang();
        else if (tag == "EXTN") Extn();
        else if (tag == "SOND") Sond();
        else if (tag == "AGRP") Agrp();
        else if (tag == "SPRT") Sprt();
        else if (tag == "BGND") Bgnd();
        else if (tag == "PATH") PathChunk();
        else if (tag == "SCPT") Scpt();
        else if (tag == "GLOB") Glob();
        else if (tag == "SHDR") Shdr();
        else if (tag == "FONT") FontChunk();
        else if (tag == "TMLN") Tmln();
        else if (tag == "OBJT") Objt();
        else if (tag == "ROOM") RoomChunk();
        else if (tag == "TPAG") Tpag();
        else if (tag == "TXTR") Txtr();
        else if (tag == "AUDO") Audo(m_w, m_game.audio);
        else if (tag == "STRG") Strg();
        else if (tag == "CODE") Code();
        else if (tag == "VARI") Vari();
        else if (tag == "FUNC") Func();
        else if (tag == "DAFL") {}  // always empty
        else throw std::invalid_argument("no contents known for chunk " + tag + "; give it in extraChunks");
        // The order of these three steps matters: local strings belong to the body, padding
        // follows them, and the size is taken last so that it covers both. For a body of 10 bytes
        // starting at a multiple of 4, padding makes it 12, and 12 is what gets stored.
        m_chunkStrings.Flush(m_w);
        m_w.Align(4);
        m_w.Patch(sizeSlot, m_w.Pos() - start);
    }

    // Builds the fixed fields in a buffer of their own, cuts that buffer to the length the format
    // version asks for, and then copies it into the chunk. Cutting in one place spares a version
    // test around each field.
    void Gen8() {
        const Header& h = m_game.header;
        uint32_t body = m_w.Pos();
        uint32_t orderAt = RoomOrderPosition(h.formatVersion);
        // Every field up to the room order; a field that would reach past it is cut there.
        std::vector<uint8_t> fixed;
        ByteWriter f(fixed);
        std::vector<std::pair<uint32_t, const std::string*>> strings;
        // Slots are taken in the temporary buffer, so their positions count from the start of the
        // body. The reference itself is made later, once it is known which fields survive the cut.
        auto str = [&](const std::string& s) { strings.emplace_back(f.Slot(), &s); };
        f.U8(h.debug);
        f.U8(h.formatVersion);
        f.U16(0);
        str(h.fileName);
        str(h.configName);
        f.I32(h.lastInstanceId);
        f.I32(h.lastTileId);
        f.I32(h.gameId);
        f.Bytes(h.guid.data(), 16);
        str(h.gameName);
        f.U32(h.majorVersion);
        f.U32(h.minorVersion);
        f.U32(h.release);
        f.U32(h.build);
        f.U32(h.windowWidth);
        f.U32(h.windowHeight);
        f.U32(h.infoFlags);
        f.Bytes(h.buildData.data(), 28);
        str(h.displayName);
        f.U64(h.activeTargets);
        f.U64(h.functionClasses);
        f.I32(h.steamAppId);
        f.U32(h.debuggerPort);
        // The fields add up to 128 bytes, so for the newest position nothing is cut, and for the
        // others the tail is dropped.
        fixed.resize(orderAt);
        m_w.Bytes(fixed.data(), fixed.size());
        // A string whose slot was cut off must not be registered, since patching it would
        // overwrite the room order or what follows. With format 7 the limit is 36: fileName at 4
        // and configName at 8 stay, while gameName at 40 and displayName at 100 are skipped.
        for (auto& [at, s] : strings)
            if (at + 4 <= orderAt) Pool().RefAt(body + at, *s);
        m_w.U32(uint32_t(h.roomOrder.size()));
        for (int32_t r : h.roomOrder) m_w.I32(r);
        // The trailing speed block depends on both the format version and the major version; with
        // either one too low the body ends after the room order. speedBlock has to supply 40
        // bytes.
        if (h.formatVersion > 13 && h.majorVersion > 1) {
            m_w.Bytes(h.speedBlock.data(), 40);
            m_w.F32(h.gameSpeed);
        }
    }

    void Optn() {
        const Options& o = m_game.options;
        if (o.newerLayout) {
            // Bit 31 of the first word marks the newer layout, which is why the older branch
            // refuses a first value that has it set.
            m_w.U32(0x80000000u);
            m_w.U32(o.layoutVersion);
            m_w.U64(o.flags);
            m_w.U32(o.scale);
            m_w.U32(o.windowColour);
            m_w.U32(o.colourDepth);
            m_w.U32(o.resolution);
            m_w.U32(o.refreshRate);
            m_w.U32(o.vsync);
            m_w.U32(o.priority);
            m_w.U32(o.images[0]);
            m_w.U32(o.images[1]);
            m_w.U32(o.loadingImage);
            m_w.U32(o.loadingAlpha);
        } else {
            // The older layout has a fixed length of 35 words. A shorter olderValues is filled up
            // with zeros, and values past the 35th are not written.
            for (size_t i = 0; i < 35; ++i) {
                uint32_t v = i < o.olderValues.size() ? o.olderValues[i] : 0;
                if (i == 0 && (v & 0x80000000u))
                    throw std::invalid_argument("older options layout: the first word must not be negative");
                m_w.U32(v);
            }
        }
        m_w.U32(uint32_t(o.constants.size()));
        for (const Constant& c : o.constants) {
            Pool().Ref(m_w, c.name);
            Pool().Ref(m_w, c.value);
        }
    }

    void Lang() {
        const Languages& l = m_game.languages;
        m_w.U32(l.unused);
        m_w.U32(uint32_t(l.languages.size()));
        m_w.U32(uint32_t(l.entries.size()));
        for (const std::string& e : l.entries) Pool().Ref(m_w, e);
        for (const Language& lang : l.languages) {
            // The file stores one entry count for all languages and none per language, so a
            // language with more or fewer texts would shift everything written after it.
            if (lang.texts.size() != l.entries.size())
                throw std::invalid_argument("language \"" + lang.name + "\" has " + std::to_string(lang.texts.size()) +
                                            " texts for " + std::to_string(l.entries.size()) + " entries");
            Pool().Ref(m_w, lang.name);
            Pool().Ref(m_w, lang.region);
            for (const std::string& t : lang.texts) Pool().Ref(m_w, t);
        }
    }

    // Three levels of offset tables, packages, files and functions, each pointing at absolute
    // positions. Packages and files may be absent and then keep their index; functions are plain
    // values, so each of their slots is patched.
    void Extn() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.extensions, slots);
        for (size_t i = 0; i < m_game.extensions.size(); ++i) {
            if (!m_game.extensions[i]) continue;
            const ExtensionPackage& p = *m_game.extensions[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, p.folder);
            Pool().Ref(m_w, p.name);
            Pool().Ref(m_w, p.className);
            std::vector<uint32_t> fileSlots;
            WriteOffsetTable(m_w, p.files, fileSlots);
            for (size_t f = 0; f < p.files.size(); ++f) {
                if (!p.files[f]) continue;
                const ExtensionFile& file = *p.files[f];
                m_w.PatchHere(fileSlots[f]);
                Pool().Ref(m_w, file.fileName);
                Pool().Ref(m_w, file.finalFunction);
                Pool().Ref(m_w, file.initFunction);
                m_w.U32(file.kind);
                m_w.U32(uint32_t(file.functions.size()));
                std::vector<uint32_t> fnSlots;
                for (size_t k = 0; k < file.functions.size(); ++k) fnSlots.push_back(m_w.Slot());
                for (size_t k = 0; k < file.functions.size(); ++k) {
                    const ExtensionFunction& fn = file.functions[k];
                    m_w.PatchHere(fnSlots[k]);
                    Pool().Ref(m_w, fn.name);
                    m_w.U32(fn.id);
                    m_w.U32(fn.callType);
                    m_w.U32(fn.returnType);
                    Pool().Ref(m_w, fn.externalName);
                    m_w.U32(uint32_t(fn.argumentTypes.size()));
                    for (uint32_t t : fn.argumentTypes) m_w.U32(t);
                }
            }
        }
    }

    void Sond() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.sounds, slots);
        for (size_t i = 0; i < m_game.sounds.size(); ++i) {
            if (!m_game.sounds[i]) continue;
            const Sound& s = *m_game.sounds[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, s.name);
            m_w.I32(s.kind);
            Pool().Ref(m_w, s.extension);
            Pool().Ref(m_w, s.fileName);
            m_w.U32(s.effects);
            m_w.F32(s.volume);
            m_w.F32(s.pitch);
            m_w.I32(s.group);
            m_w.I32(s.audioIndex);
        }
    }

    // An audio group record is nothing but a string reference, so the table points at the
    // reference and not at the text.
    void Agrp() {
        m_w.U32(uint32_t(m_game.audioGroups.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < m_game.audioGroups.size(); ++i) slots.push_back(m_w.Slot());
        for (size_t i = 0; i < m_game.audioGroups.size(); ++i) {
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, m_game.audioGroups[i]);
        }
    }

public:
    // Static and public because WriteAudioGroupFile writes the same body without a Writer. The
    // stored size is that of the data alone: a record of 5 bytes stores 5 and takes 4 + 5 bytes
    // plus 3 of padding. An absent record keeps its index, which matters since records are
    // addressed by it.
    static void Audo(ByteWriter& w, const std::vector<std::optional<std::vector<uint8_t>>>& records) {
        std::vector<uint32_t> slots;
        WriteOffsetTable(w, records, slots);
        for (size_t i = 0; i < records.size(); ++i) {
            if (!records[i]) continue;
            w.PatchHere(slots[i]);
            w.U32(uint32_t(records[i]->size()));
            w.Bytes(records[i]->data(), records[i]->size());
            w.Align(4);
        }
    }

private:
    // Both entry layouts share the first 56 bytes, name to originY. After them a plain entry holds
    // its frame references and masks, while an extended one goes through ExtendedSprite.
    void Sprt() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.sprites, slots);
        for (size_t i = 0; i < m_game.sprites.size(); ++i) {
            if (!m_game.sprites[i]) continue;
            const Sprite& s = *m_game.sprites[i];
            // The entry stores one width and height for all its frames, so a frame of another size
            // could not be described.
            for (const Image& f : s.frames)
                if (f.width != s.width || f.height != s.height)
                    throw std::invalid_argument("sprite \"" + s.name + "\" has a frame of another size");
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, s.name);
            m_w.I32(s.width);
            m_w.I32(s.height);
            m_w.I32(s.bboxLeft);
            m_w.I32(s.bboxRight);
            m_w.I32(s.bboxBottom);
            m_w.I32(s.bboxTop);
            m_w.Bool(s.transparent);
            m_w.Bool(s.smooth);
            m_w.Bool(s.preload);
            m_w.I32(s.bboxMode);
            m_w.Bool(s.precise);
            m_w.I32(s.originX);
            m_w.I32(s.originY);
            if (s.extended) {
                // False means the entry is already complete. Going on would append a mask count
                // that does not belong to kinds 1 and 2.
                if (!ExtendedSprite(s)) continue;
            } else {
                m_w.I32(int32_t(s.frames.size()));
                for (size_t f = 0; f < s.frames.size(); ++f) ItemRef();
            }
            m_w.I32(int32_t(s.masks.size()));
            // Masks are packed to one bit per pixel, leftmost pixel in the highest bit, and each
            // row starts on a new byte. A width of 10 needs (10 + 7) / 8 = 2 bytes per row, and
            // the pixel at x = 9 sets 0x80 >> 1 = 0x40 in the second byte. A negative width counts
            // as 0 here, so the conversion to size_t does not turn it into a huge number.
            size_t rowBytes = (size_t(std::max(s.width, 0)) + 7) / 8;
            for (const std::vector<uint8_t>& mask : s.masks) {
                // The input mask has one byte per pixel, row by row, and any nonzero value counts
                // as set. The packing loop indexes it by width and height, so its size must match
                // before the loop runs.
                if (mask.size() != size_t(s.width) * size_t(s.height))
                    throw std::invalid_argument("sprite \"" + s.name + "\" has a mask of another size");
                for (int32_t y = 0; y < s.height; ++y) {
                    std::vector<uint8_t> row(rowBytes, 0);
                    for (int32_t x = 0; x < s.width; ++x)
                        if (mask[size_t(y) * s.width + x]) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                    m_w.Bytes(row.data(), row.size());
                }
            }
            m_w.Align(4);
        }
    }

    // Decides on the layout of sprites and backgrounds by the major version. It is independent of
    // NewerBytecode, which looks at the format version, and of the newerLayout flag of the
    // options.
    bool NewerLayout() const { return m_game.header.majorVersion > 1; }

    // The part of an extended entry from offset 56; answers whether the masks follow (kind 0).
    bool ExtendedSprite(const Sprite& s) {
        // Stands where a plain entry has its frame count. A count cannot be negative, so -1 tells
        // the two layouts apart.
        m_w.I32(-1);
        m_w.U32(s.extendedVersion);
        m_w.U32(s.kind);
        if (NewerLayout()) m_w.F32(s.playbackSpeed);
        if (s.kind == 0) {
            if (NewerLayout()) {
                m_w.U32(uint32_t(s.frames.size()));
                for (size_t f = 0; f < s.frames.size(); ++f) ItemRef();
            } else if (!s.frames.empty()) {
                throw std::invalid_argument("sprite \"" + s.name +
                                            "\": an extended entry keeps frames only with the newer-layout flag");
            }
            return true;
        }
        // For the other kinds there is no place for frames. Dropping them silently would also
        // leave their packed items unclaimed and shift the later item references.
        if (!s.frames.empty() || !s.masks.empty())
            throw std::invalid_argument("sprite \"" + s.name + "\": only kind 0 keeps frames and masks");
        m_w.U32(0);  // skipped by the reader
        if (s.kind == 1) {
            WriteVectorData(m_w, s.vector);
        } else if (s.kind == 2) {
            const SkeletonData& k = s.skeleton;
            // The three sizes come before the three blocks because the blocks follow one another
            // without padding, and only the sizes tell where one ends. Alignment is restored once,
            // after the last.
            m_w.U32(uint32_t(k.json.size()));
            m_w.U32(uint32_t(k.atlas.size()));
            m_w.U32(uint32_t(k.texture.size()));
            m_w.U32(k.textureWidth);
            m_w.U32(k.textureHeight);
            m_w.Bytes(k.json.data(), k.json.size());
            m_w.Bytes(k.atlas.data(), k.atlas.size());
            m_w.Bytes(k.texture.data(), k.texture.size());
            m_w.Align(4);
        } else {
            throw std::invalid_argument("sprite \"" + s.name + "\": unknown kind " + std::to_string(s.kind));
        }
        return false;
    }

    // The word after the image reference depends on the major version: older files have none,
    // newer ones have 0 for a plain background or 2 in front of the tile set fields.
    void Bgnd() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.backgrounds, slots);
        for (size_t i = 0; i < m_game.backgrounds.size(); ++i) {
            if (!m_game.backgrounds[i]) continue;
            const Background& b = *m_game.backgrounds[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, b.name);
            m_w.Bool(b.transparent);
            m_w.Bool(b.smooth);
            m_w.Bool(b.preload);
            // A background without an image writes 0 and must not call ItemRef, since PackPages
            // packed nothing for it.
            if (b.image) ItemRef();
            else m_w.U32(0);
            if (b.tileSet && !NewerLayout())
                throw std::invalid_argument("background \"" + b.name + "\": tile sets need the newer layout");
            if (NewerLayout() && !b.tileSet) m_w.U32(0);  // tells the newer reader that no tile set follows
            if (b.tileSet) {
                m_w.U32(2);
                for (uint32_t v : {b.tileWidth, b.tileHeight, b.borderX, b.borderY, b.columns, b.framesPerTile})
                    m_w.U32(v);
                // The ids are written as one flat list, and the count is the number of ids in that
                // list, not divided by framesPerTile.
                m_w.U32(uint32_t(b.tileIds.size()));  // the stored count
                m_w.U32(0);
                m_w.U64(b.frameTime);
                for (uint32_t id : b.tileIds) m_w.U32(id);
            }
        }
    }

    void PathChunk() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.paths, slots);
        for (size_t i = 0; i < m_game.paths.size(); ++i) {
            if (!m_game.paths[i]) continue;
            const Path& p = *m_game.paths[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, p.name);
            m_w.U32(p.kind);
            m_w.Bool(p.closed);
            m_w.U32(p.precision);
            m_w.U32(uint32_t(p.points.size()));
            for (const PathPoint& pt : p.points) {
                m_w.F32(pt.x);
                m_w.F32(pt.y);
                m_w.F32(pt.speed);
            }
        }
    }

    void Scpt() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.scripts, slots);
        for (size_t i = 0; i < m_game.scripts.size(); ++i) {
            if (!m_game.scripts[i]) continue;
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, m_game.scripts[i]->name);
            m_w.U32(m_game.scripts[i]->codeIndex);
        }
    }

    void Glob() {
        m_w.U32(uint32_t(m_game.globalInitCode.size()));
        for (int32_t id : m_game.globalInitCode) m_w.I32(id);
    }

    // Writes name, type, sources and attributes for any shader, and the version with its compiled
    // programs for extended ones alone.
    void Shdr() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.shaders, slots);
        for (size_t i = 0; i < m_game.shaders.size(); ++i) {
            if (!m_game.shaders[i]) continue;
            const Shader& s = *m_game.shaders[i];
            // Bit 31 of the stored type word carries the extended flag, so a type that already
            // uses it could not be told from an extended shader.
            if (s.type & 0x80000000u) throw std::invalid_argument("shader \"" + s.name + "\": type uses bit 31");
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, s.name);
            m_w.U32(s.type | (s.extended ? 0x80000000u : 0u));
            for (const auto& src : s.sources) Pool().Ref(m_w, src);
            m_w.U32(uint32_t(s.attributes.size()));
            for (const std::string& a : s.attributes) Pool().Ref(m_w, a);
            if (!s.extended) continue;
            m_w.U32(s.version);
            // The version fixes how many program places the record has: 6 from version 2 on, 4 for
            // version 1, none for version 0. Programs beyond that number are not written, even
            // when they are set.
            size_t programs = s.version >= 2 ? 6 : s.version > 0 ? 4 : 0;
            std::vector<uint32_t> programSlots;
            for (size_t p = 0; p < programs; ++p) {
                // Each place is an offset and a size side by side. A missing program has size 0
                // and its offset is left as reserved, so the number of places stays the same for a
                // given version.
                programSlots.push_back(m_w.Slot());
                m_w.U32(s.programs[p] ? uint32_t(s.programs[p]->size()) : 0u);
            }
            for (size_t p = 0; p < programs; ++p) {
                if (!s.programs[p]) continue;
                m_w.PatchHere(programSlots[p]);
                m_w.Bytes(s.programs[p]->data(), s.programs[p]->size());
                m_w.Align(4);
            }
        }
    }

    void FontChunk() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.fonts, slots);
        for (size_t i = 0; i < m_game.fonts.size(); ++i) {
            if (!m_game.fonts[i]) continue;
            const Font& f = *m_game.fonts[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, f.name);
            Pool().Ref(m_w, f.family);
            m_w.I32(f.size);
            m_w.Bool(f.bold);
            m_w.Bool(f.italic);
            // Shifted by one, so that 0 can stand for a negative antiAlias and an antiAlias of 0
            // is stored as 1. The cap of 255 keeps the value within the top byte.
            uint32_t aa = f.antiAlias < 0 ? 0u : uint32_t(std::min(f.antiAlias + 1, 255));
            // Three values share this word. With firstChar 32, charset 1 and antiAlias 1, which
            // becomes 2, the word is 0x02010020.
            m_w.U32(uint32_t(f.firstChar) | uint32_t(f.charset) << 16 | aa << 24);
            m_w.U32(f.lastChar);
            if (f.image) ItemRef();
            else m_w.U32(0);
            m_w.F32(f.scaleX);
            m_w.F32(f.scaleY);
            m_w.U32(uint32_t(f.glyphs.size()));
            std::vector<uint32_t> glyphSlots;
            for (size_t g = 0; g < f.glyphs.size(); ++g) glyphSlots.push_back(m_w.Slot());
            for (size_t g = 0; g < f.glyphs.size(); ++g) {
                const Glyph& gl = f.glyphs[g];
                // Strictly increasing order is required, so two glyphs for the same character are
                // refused as well.
                if (g > 0 && gl.character <= f.glyphs[g - 1].character)
                    throw std::invalid_argument("font \"" + f.name + "\": glyphs must be in increasing order of character");
                m_w.PatchHere(glyphSlots[g]);
                m_w.U16(gl.character);
                m_w.I16(gl.x);
                m_w.I16(gl.y);
                m_w.I16(gl.width);
                m_w.I16(gl.height);
                m_w.I16(gl.advance);
                m_w.I16(gl.offset);
                // A glyph takes 16 bytes and each kerning pair 4 more. The pair count is stored in
                // 16 bits, so a glyph can hold at most 65535 pairs.
                m_w.U16(uint16_t(gl.kerning.size()));
                for (const Kerning& k : gl.kerning) {
                    m_w.U16(k.other);
                    m_w.I16(k.amount);
                }
            }
        }
        // The character map is the last 512 bytes of the chunk: strings go before it.
        m_chunkStrings.Flush(m_w);
        for (uint16_t c : m_game.fontCharMap) m_w.U16(c);
    }

    // An action list with one action whose ninth word is the code id.
    void ActionList(int32_t codeId) {
        m_w.U32(1);
        uint32_t slot = m_w.Slot();
        // The action follows its own slot directly, so the slot holds the position just after
        // itself. The whole list is 4 + 4 + 56 = 64 bytes.
        m_w.PatchHere(slot);
        for (int i = 0; i < kActionWords; ++i) m_w.I32(i == kActionCodeWord ? codeId : 0);
    }

    void Tmln() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.timelines, slots);
        for (size_t i = 0; i < m_game.timelines.size(); ++i) {
            if (!m_game.timelines[i]) continue;
            const Timeline& t = *m_game.timelines[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, t.name);
            m_w.U32(uint32_t(t.moments.size()));
            std::vector<uint32_t> eventSlots;
            // Times and offsets alternate in one table, and the action lists follow after the
            // whole table. The slots are kept aside because the lists are written in a second
            // pass.
            for (const Moment& m : t.moments) {
                m_w.I32(m.time);
                eventSlots.push_back(m_w.Slot());
            }
            for (size_t k = 0; k < t.moments.size(); ++k) {
                m_w.PatchHere(eventSlots[k]);
                ActionList(t.moments[k].codeId);
            }
        }
    }

    // Object records grow with the format version: the physics fields appear above version 5, and
    // friction, awake and kinematic from version 9.
    void Objt() {
        uint8_t version = m_game.header.formatVersion;
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.objects, slots);
        for (size_t i = 0; i < m_game.objects.size(); ++i) {
            if (!m_game.objects[i]) continue;
            const Object& o = *m_game.objects[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, o.name);
            m_w.I32(o.sprite);
            m_w.Bool(o.visible);
            m_w.Bool(o.solid);
            m_w.I32(o.depth);
            m_w.Bool(o.persistent);
            m_w.I32(o.parent);
            m_w.I32(o.mask);
            if (version > 5) {
                m_w.Bool(o.usesPhysics);
                m_w.Bool(o.sensor);
                m_w.I32(o.collisionShape);
                m_w.F32(o.density);
                m_w.F32(o.restitution);
                m_w.I32(o.collisionGroup);
                m_w.F32(o.linearDamping);
                m_w.F32(o.angularDamping);
                // The number of points is stored before the fields of version 9, but the points
                // themselves come after them, so the count and the loop cannot be joined.
                m_w.U32(uint32_t(o.points.size()));
                if (version >= 9) {
                    m_w.F32(o.friction);
                    m_w.Bool(o.awake);
                    m_w.Bool(o.kinematic);
                }
                for (const PhysicsPoint& p : o.points) {
                    m_w.F32(p.x);
                    m_w.F32(p.y);
                }
            }
            m_w.U32(kEventTypeCount);
            std::vector<uint32_t> listSlots;
            // There is a list for each event type, even when it is empty, because the position in
            // this table is the event type.
            for (int t = 0; t < kEventTypeCount; ++t) listSlots.push_back(m_w.Slot());
            for (int t = 0; t < kEventTypeCount; ++t) {
                m_w.PatchHere(listSlots[t]);
                const auto& list = o.events[t];
                m_w.U32(uint32_t(list.size()));
                std::vector<uint32_t> entrySlots;
                for (size_t e = 0; e < list.size(); ++e) entrySlots.push_back(m_w.Slot());
                for (size_t e = 0; e < list.size(); ++e) {
                    m_w.PatchHere(entrySlots[e]);
                    m_w.I32(list[e].number);
                    ActionList(list[e].codeId);
                }
            }
        }
    }

    // Writes a count, a table of offsets and then the elements, for lists without absent entries.
    // writeOne must write its element at the current position; it may write nested lists, since
    // slots are absolute positions and stay valid while the output grows.
    template <typename T, typename F>
    void ElementList(const T& elements, F writeOne) {
        m_w.U32(uint32_t(elements.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < elements.size(); ++i) slots.push_back(m_w.Slot());
        for (size_t i = 0; i < elements.size(); ++i) {
            m_w.PatchHere(slots[i]);
            writeOne(elements[i]);
        }
    }

    // Used for the tiles of a room as well as for those of a type 3 layer, so a change here
    // affects both.
    void Tile(const RoomTile& t) {
        for (int32_t x : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id}) m_w.I32(x);
        m_w.F32(t.scaleX);
        m_w.F32(t.scaleY);
        m_w.U32(t.colour);
    }

    // The fields up to visible are common to all layers; what follows depends on the type. A type
    // without a case throws, because nothing in the record would tell a reader how long it is.
    void Layer(const RoomLayer& l) {
        Pool().Ref(m_w, l.name);
        m_w.I32(l.id);
        m_w.I32(l.type);
        m_w.I32(l.depth);
        for (float f : {l.x, l.y, l.hspeed, l.vspeed}) m_w.F32(f);
        m_w.Bool(l.visible);
        switch (l.type) {
            case 1:
                m_w.Bool(l.backgroundVisible);
                m_w.Bool(l.foreground);
                m_w.I32(l.sprite);
                m_w.Bool(l.tileH);
                m_w.Bool(l.tileV);
                m_w.Bool(l.stretch);
                m_w.U32(l.colour);
                m_w.F32(l.firstFrame);
                m_w.F32(l.animationSpeed);
                break;
            case 2:
                m_w.I32(int32_t(l.instances.size()));
                for (int32_t id : l.instances) m_w.I32(id);
                break;
            case 3: {
                // Both slots have to be taken before the first list is written, as they stand side
                // by side. Separate variables in one declaration are initialised from left to
                // right, so tiles gets the first slot.
                uint32_t tiles = m_w.Slot(), sprites = m_w.Slot();
                m_w.PatchHere(tiles);
                ElementList(l.tiles, [&](const RoomTile& t) { Tile(t); });
                m_w.PatchHere(sprites);
                ElementList(l.sprites, [&](const LayerSprite& sp) {
                    Pool().Ref(m_w, sp.name);
                    m_w.I32(sp.sprite);
                    m_w.I32(sp.x);
                    m_w.I32(sp.y);
                    for (float f : {sp.scaleX, sp.scaleY}) m_w.F32(f);
                    m_w.U32(sp.colour);
                    for (float f : {sp.animationSpeed, sp.frame, sp.rotation}) m_w.F32(f);
                });
                break;
            }
            case 4:
                // The negative test comes first, because a negative number turned into size_t
                // becomes huge, and two such factors could multiply to a plausible size. For 3 by
                // 2 cells tileWords must have 6 words.
                if (l.widthCells < 0 || l.heightCells < 0 ||
                    l.tileWords.size() != size_t(l.widthCells) * size_t(l.heightCells))
                    throw std::invalid_argument("layer \"" + l.name + "\": tile words do not match its cells");
                m_w.I32(l.tileSet);
                m_w.I32(l.widthCells);
                m_w.I32(l.heightCells);
                for (uint32_t t : l.tileWords) m_w.U32(t);
                break;
            default:
                throw std::invalid_argument("layer \"" + l.name + "\": unknown type " + std::to_string(l.type));
        }
    }

    void RoomChunk() {
        std::vector<uint32_t> slots;
        WriteOffsetTable(m_w, m_game.rooms, slots);
        for (size_t i = 0; i < m_game.rooms.size(); ++i) {
            if (!m_game.rooms[i]) continue;
            const Room& r = *m_game.rooms[i];
            m_w.PatchHere(slots[i]);
            Pool().Ref(m_w, r.name);
            Pool().Ref(m_w, r.caption);
            m_w.U32(r.width);
            m_w.U32(r.height);
            m_w.U32(r.speed);
            m_w.Bool(r.persistent);
            m_w.U32(r.colour);
            m_w.Bool(r.showColour);
            m_w.I32(r.creationCode);
            m_w.U16(r.flags);
            m_w.I16(r.formatNumber);
            // The slots are taken from left to right, which sets their order in the record:
            // backgrounds, views, instances, tiles. The lists themselves follow after the fixed
            // fields.
            uint32_t bgSlot = m_w.Slot(), viewSlot = m_w.Slot(), instSlot = m_w.Slot(), tileSlot = m_w.Slot();
            m_w.Bool(r.physics);
            for (uint32_t v : r.unused) m_w.U32(v);
            m_w.F32(r.gravityX);
            m_w.F32(r.gravityY);
            m_w.F32(r.physicsScale);
            // Zero can stand for no slot, because position 0 of the output holds the FORM tag.
            // Older record formats do not have this word at all, so it must not be reserved for
            // them.
            uint32_t layerSlot = r.formatNumber >= 2 ? m_w.Slot() : 0;
            m_w.PatchHere(bgSlot);
            ElementList(r.backgrounds, [&](const RoomBackground& b) {
                m_w.Bool(b.visible);
                m_w.Bool(b.foreground);
                m_w.I32(b.index);
                m_w.I32(b.x);
                m_w.I32(b.y);
                m_w.Bool(b.tileH);
                m_w.Bool(b.tileV);
                m_w.I32(b.hspeed);
                m_w.I32(b.vspeed);
                m_w.Bool(b.stretch);
            });
            m_w.PatchHere(viewSlot);
            ElementList(r.views, [&](const RoomView& v) {
                m_w.Bool(v.visible);
                for (int32_t x : {v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY, v.portWidth,
                                  v.portHeight, v.borderH, v.borderV, v.speedH, v.speedV, v.follow})
                    m_w.I32(x);
            });
            m_w.PatchHere(instSlot);
            ElementList(r.instances, [&](const RoomInstance& in) {
                m_w.I32(in.x);
                m_w.I32(in.y);
                m_w.I32(in.object);
                m_w.I32(in.id);
                m_w.I32(in.creationCode);
                m_w.F32(in.scaleX);
                m_w.F32(in.scaleY);
                m_w.U32(in.colour);
                m_w.F32(in.rotation);
            });
            m_w.PatchHere(tileSlot);
            ElementList(r.tiles, [&](const RoomTile& t) { Tile(t); });
            if (layerSlot) {
                m_w.PatchHere(layerSlot);
                // Layers come last in the room, after the four lists that rooms of both kinds
                // have.
                ElementList(r.layers, [&](const RoomLayer& l) { Layer(l); });
            } else if (!r.layers.empty()) {
                throw std::invalid_argument("room \"" + r.name + "\": layers need record format 2 or above");
            }
        }
    }

    // Writes the packed items in order and remembers where each one lands; Run later patches these
    // positions into the references made by ItemRef.
    void Tpag() {
        m_tpagWritten = true;
        const auto& items = m_packed.items;
        m_w.U32(uint32_t(items.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < items.size(); ++i) slots.push_back(m_w.Slot());
        for (size_t i = 0; i < items.size(); ++i) {
            const TexturePageItem& it = items[i];
            m_w.PatchHere(slots[i]);
            m_itemOffsets.push_back(m_w.Pos());
            for (uint16_t v : {it.sourceX, it.sourceY, it.sourceWidth, it.sourceHeight, it.targetX, it.targetY,
                               it.targetWidth, it.targetHeight, it.boundingWidth, it.boundingHeight})
                m_w.U16(v);
            // Ten 16-bit values and the page number make 22 bytes, so the alignment brings an
            // entry to 24.
            m_w.I16(it.page);
            m_w.Align(4);
        }
    }

    // Works in two passes: small records with flags and a data offset for all pages, then the
    // image data. The records hold no data size.
    void Txtr() {
        const auto& pages = m_packed.pages;
        m_w.U32(uint32_t(pages.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < pages.size(); ++i) slots.push_back(m_w.Slot());
        std::vector<uint32_t> dataSlots;
        for (size_t i = 0; i < pages.size(); ++i) {
            m_w.PatchHere(slots[i]);
            m_w.U32(0);  // flags
            dataSlots.push_back(m_w.Slot());
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            std::vector<uint8_t> data;
            switch (m_game.pageFormat) {
                case PageFormat::Png: data = EncodePng(pages[i]); break;
                case PageFormat::Raw32: data = EncodeRaw(pages[i], 0); break;
                case PageFormat::Raw16: data = EncodeRaw(pages[i], 1); break;
            }
            // Aligned before the slot is patched, so that the offset points at the data and not at
            // the padding.
            m_w.Align(16);
            m_w.PatchHere(dataSlots[i]);
            m_w.Bytes(data.data(), data.size());
        }
    }

    // The count and the table cover m_game.strings alone, in their given order. Strings collected
    // from other chunks follow without a table entry, so they do not shift the indices of the
    // table.
    void Strg() {
        m_w.U32(uint32_t(m_game.strings.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < m_game.strings.size(); ++i) slots.push_back(m_w.Slot());
        for (size_t i = 0; i < m_game.strings.size(); ++i) {
            const std::string& s = m_game.strings[i];
            m_w.PatchHere(slots[i]);  // the table points at the length, not the bytes
            // The length leaves out the closing zero byte. The text "abcd" takes 4 + 4 + 1 = 9
            // bytes, padded to 12.
            m_w.U32(uint32_t(s.size()));
            m_w.Bytes(s.data(), s.size());
            m_w.U8(0);
            m_w.Align(4);
        }
        // Then the strings that the chunks before refer to.
        m_sharedStrings.Flush(m_w);
        // Set after the flush. From here on Pool gives later chunks their own local strings, and
        // LatePool refuses.
        m_strgWritten = true;
    }

    bool HasBytecode() const {
        const Bytecode& b = m_game.bytecode;
        return !b.code.empty() || !b.variables.empty() || !b.functions.empty() || !b.locals.empty();
    }
    bool NewerBytecode() const { return m_game.header.formatVersion > 14; }

    void Code() {
        // Without any bytecode data CODE, VARI and FUNC have empty bodies, without even a count.
        if (!HasBytecode()) return;
        const auto& code = m_game.bytecode.code;
        m_w.U32(uint32_t(code.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < code.size(); ++i) slots.push_back(m_w.Slot());
        m_codeStart.assign(code.size(), 0);
        // Older entries have the bytecode right after the name and size. Newer ones keep all entry
        // headers together and put the bytecode after them, with an offset leading there.
        if (!NewerBytecode()) {
            for (size_t i = 0; i < code.size(); ++i) {
                m_w.PatchHere(slots[i]);
                Pool().Ref(m_w, code[i].name);
                m_w.U32(uint32_t(code[i].bytecode.size()));
                m_codeStart[i] = m_w.Pos();
                m_w.Bytes(code[i].bytecode.data(), code[i].bytecode.size());
                m_w.Align(4);
            }
        } else {
            std::vector<uint32_t> relSlots;
            for (size_t i = 0; i < code.size(); ++i) {
                m_w.PatchHere(slots[i]);
                Pool().Ref(m_w, code[i].name);
                m_w.U32(uint32_t(code[i].bytecode.size()));
                m_w.U16(code[i].locals);
                m_w.U16(code[i].arguments);
                relSlots.push_back(m_w.Slot());
                m_w.U32(code[i].extra);
            }
            for (size_t i = 0; i < code.size(); ++i) {
                m_codeStart[i] = m_w.Pos();
                // This offset counts from its own slot and not from the start of the file. An
                // entry header is 20 bytes with the slot at byte 12, so the bytecode of a single
                // entry starts 20 - 12 = 8 bytes after the slot.
                m_w.Patch(relSlots[i], m_codeStart[i] - relSlots[i]);
                m_w.Bytes(code[i].bytecode.data(), code[i].bytecode.size());
                m_w.Align(4);
            }
        }
        m_codeWritten = true;
    }

    // Writes the chain through the references' operand words and answers the first reference's offset.
    uint32_t Chain(const std::vector<CodeReference>& refs, uint32_t keepMask, const std::string& name) {
        // Zero answers for an unreferenced name. This comes before the check for CODE, so names
        // without references do not need that chunk.
        if (refs.empty()) return 0;
        if (!m_codeWritten) throw std::invalid_argument("\"" + name + "\" has references but CODE is not written before it");
        std::vector<uint32_t> at;
        for (const CodeReference& r : refs) {
            const auto& code = m_game.bytecode.code;
            // A reference needs 8 bytes within its entry: the word at its offset and the operand
            // word after it, which is the one rewritten below. The check uses size_t so that a
            // large offset cannot wrap around.
            if (r.code >= code.size() || size_t(r.offset) + 8 > code[r.code].bytecode.size())
                throw std::invalid_argument("\"" + name + "\": a reference lies outside its code entry");
            at.push_back(m_codeStart[r.code] + r.offset);
        }
        // Each operand gets the byte distance to the next reference, and the last one gets 0.
        // References at 100, 120 and 160 store 20, 40 and 0. The difference is unsigned, so
        // references must be listed in increasing file position for the chain to lead forward.
        for (size_t i = 0; i < at.size(); ++i) {
            uint32_t distance = i + 1 < at.size() ? at[i + 1] - at[i] : 0;
            uint32_t old = m_w.Read32(at[i] + 4);
            // Bits in keepMask keep what the bytecode had, the others take the distance. With
            // 0xF0000000 there are 28 bits for the distance; a longer one would lose its upper
            // bits.
            m_w.Patch(at[i] + 4, (old & keepMask) | (distance & ~keepMask));
        }
        return at[0];
    }

    // An entry is 12 bytes in the older layout and 20 in the newer one. No entry count is written,
    // so nothing may follow the entries in the body; as their size is a multiple of 4, the final
    // alignment adds nothing.
    void Vari() {
        if (!HasBytecode()) return;
        const Bytecode& b = m_game.bytecode;
        if (NewerBytecode()) {
            m_w.U32(b.globalCount);
            m_w.U32(b.instanceCount);
            m_w.U32(b.localCount);
        }
        for (const Variable& v : b.variables) {
            LatePool().Ref(m_w, v.name);
            if (NewerBytecode()) {
                m_w.I32(v.scope);
                m_w.I32(v.number);
            }
            m_w.U32(uint32_t(v.references.size()));
            // Chain changes operand words inside the CODE chunk already written and does not
            // append anything, so calling it in the middle of a record is fine. Newer bytecode
            // keeps the top 4 bits of the operand, older the top 3.
            m_w.U32(Chain(v.references, NewerBytecode() ? 0xF0000000u : 0xE0000000u, v.name));
        }
    }

    void Func() {
        if (!HasBytecode()) return;
        const Bytecode& b = m_game.bytecode;
        if (NewerBytecode()) m_w.U32(uint32_t(b.functions.size()));
        for (const Function& f : b.functions) {
            LatePool().Ref(m_w, f.name);
            m_w.U32(uint32_t(f.references.size()));
            // With a mask of 0 the whole operand word is replaced by the distance.
            m_w.U32(Chain(f.references, 0, f.name));
        }
        // The older layout ends with the functions and has no count for them, so the table of
        // local names must not be appended there.
        if (!NewerBytecode()) return;
        m_w.U32(uint32_t(b.locals.size()));
        for (const CodeLocals& c : b.locals) {
            m_w.U32(uint32_t(c.locals.size()));
            LatePool().Ref(m_w, c.codeName);
            for (const LocalName& l : c.locals) {
                m_w.U32(l.number);
                LatePool().Ref(m_w, l.name);
            }
        }
    }

    const GameData& m_game;
    std::vector<uint8_t> m_out;
    // Writes into m_out, so it has to be declared after it: members are initialised in order of
    // declaration.
    ByteWriter m_w;
    // Strings of the chunk being written, flushed at the end of its body.
    StringPool m_chunkStrings;
    // Strings referred to by chunks before STRG, flushed inside it.
    StringPool m_sharedStrings;
    bool m_stringsInStrg = false;
    bool m_strgWritten = false;
    PackedPages m_packed;
    // Number of the next packed item to hand out; it advances once per ItemRef.
    size_t m_nextItem = 0;
    // Pairs of slot and item number, waiting for the end of Run.
    std::vector<std::pair<uint32_t, size_t>> m_tpagRefs;
    std::vector<uint32_t> m_itemOffsets;
    bool m_tpagWritten = false;
    // Absolute position of the bytecode of each entry, filled by Code and read by Chain.
    std::vector<uint32_t> m_codeStart;
    bool m_codeWritten = false;
};

}  // namespace

std::vector<uint8_t> WriteContainer(const GameData& game) { return Writer(game).Run(); }

// Holds a single AUDO chunk with the same body as in a full container. Without records the body is
// just the count: the chunk size is 4 and the FORM size 12.
std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& records) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.Bytes("FORM", 4);
    uint32_t formSize = w.Slot();
    w.Bytes("AUDO", 4);
    uint32_t chunkSize = w.Slot();
    Writer::Audo(w, records);
    // Subtracts the position of the size slot and its 4 bytes, which leaves the length of the
    // body.
    w.Patch(chunkSize, w.Pos() - chunkSize - 4);
    w.Patch(formSize, w.Pos() - 8);
    return out;
}

// Writes three chunks about the code entries and instances. DBGI and SCPT use the same count and
// order, so an index means the same code entry in both.
std::vector<uint8_t> WriteDebugFile(const DebugFile& debug) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.Bytes("FORM", 4);
    uint32_t formSize = w.Slot();
    // Frames a chunk as WriteChunk does. The body must flush its own strings before it returns,
    // because the size is taken right after the padding.
    auto chunk = [&](const char* tag, auto body) {
        w.Bytes(tag, 4);
        uint32_t chunkSize = w.Slot();
        body();
        w.Align(4);
        w.Patch(chunkSize, w.Pos() - chunkSize - 4);
    };
    const uint32_t count = static_cast<uint32_t>(debug.code.size());
    chunk("DBGI", [&] {
        w.U32(count);
        std::vector<uint32_t> slots;
        for (uint32_t i = 0; i < count; ++i) slots.push_back(w.Slot());
        for (uint32_t i = 0; i < count; ++i) {
            // An entry without lines is treated like an absent one: its place in the table stays,
            // but no record is written for it.
            if (!debug.code[i] || debug.code[i]->lines.empty()) continue;
            w.PatchHere(slots[i]);
            // Counts 32-bit values and not lines: 3 lines store 6.
            w.U32(static_cast<uint32_t>(debug.code[i]->lines.size() * 2));
            for (const CodeDebug::Line& line : debug.code[i]->lines) {
                w.U32(line.codeOffset);
                w.U32(line.textOffset);
            }
        }
    });
    chunk("SCPT", [&] {
        StringPool strings;
        w.U32(count);
        // A code entry without source still gets its reference, so that the positions keep
        // matching the indices of the code entries.
        for (const std::optional<CodeDebug>& code : debug.code) strings.Ref(w, code ? code->source : std::nullopt);
        strings.Flush(w);
    });
    chunk("INST", [&] {
        StringPool strings;
        w.U32(static_cast<uint32_t>(debug.instanceNames.size()));
        for (const std::string& name : debug.instanceNames) strings.Ref(w, name);
        strings.Flush(w);
    });
    w.Patch(formSize, w.Pos() - 8);
    return out;
}

// Replaces an existing file. False may mean that the file could not be opened, or that it was left
// incomplete, since nothing is removed after a failed write.
bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may hold no buffer at all, which fwrite must not be given.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the condition so that it happens even after a failed write. Its
    // result counts too, because buffered bytes may reach the disk only now.
    return std::fclose(f) == 0 && ok;
}

// Answers the index of the new record, which is also its place in the AUDO table. Equal data is
// not looked for, so adding the same sound twice gives two records.
int32_t AddAudio(GameData& game, std::vector<uint8_t> data) {
    game.audio.emplace_back(std::move(data));
    return int32_t(game.audio.size() - 1);
}

// Makes one mask per frame in the form Sprt expects, one byte per pixel. The frames must have the
// sprite's size for Sprt to accept the result.
std::vector<std::vector<uint8_t>> MasksFromAlpha(const Sprite& sprite) {
    std::vector<std::vector<uint8_t>> masks;
    for (const Image& f : sprite.frames) {
        std::vector<uint8_t> m(size_t(f.width) * size_t(f.height));
        // Alpha is the fourth byte of a pixel, so the second pixel is judged by byte 7. Any alpha
        // above 0 counts as solid, even 1.
        for (size_t i = 0; i < m.size(); ++i) m[i] = f.rgba[i * 4 + 3] != 0 ? 1 : 0;
        masks.push_back(std::move(m));
    }
    return masks;
}

}  // namespace gamedata
