/*
 * Parses a FORM container held in memory into a GameData model, and can print a listing of what it
 * meets. Reader::Run walks the chunks in file order, each handler following offsets to records
 * through bounds-checked accessors; images are cut from the texture pages only after the walk,
 * since the records that name them may come before the pages. Handlers share state: the header's
 * versions choose later record layouts, and variable and function references are followed through
 * the code positions recorded earlier. Damage inside a chunk becomes an error text and ends at
 * most that chunk.
 */
#include "gamedata/writer/ContainerReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>

#include "gamedata/writer/ImageCodec.h"

namespace gamedata {

namespace {

// A damaged structure that ends the reading of the current chunk.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The cast matches %llx where uint64_t is plain unsigned long. The longest result, 0x with 16
// digits and the NUL, needs 19 of the 32 bytes.
std::string Hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Keeps a text on one line of the listing: quotes and backslashes get a backslash in front, a
// newline becomes \n, and other control bytes become two hex digits, so byte 7 prints as \x07.
// Bytes from 128 up pass unchanged, which leaves UTF-8 readable.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    out.reserve(s.size() + 2);
    // The loop variable is unsigned on purpose: as a signed char, a byte from 128 up would be
    // negative and would be caught by the c < 32 test.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 32 || c == 127) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// %g prints up to six significant digits without trailing zeros, so 1.0 shows as 1. Only the
// listing is rounded this way; the model keeps the float as read.
std::string Float(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(f));
    return buf;
}

// Byte offset of the room order table from the start of the header chunk's body. Gen8 also takes
// it as the end of the fixed fields, so it decides which fields a format has: at format 11 the
// answer is 112, so the 8-byte field at 104 is read and the one at 112 is not.
uint32_t RoomOrderPosition(uint8_t format) {
    if (format < 8) return 36;
    if (format <= 9) return 100;
    if (format == 10) return 104;
    if (format == 11) return 112;
    if (format == 12) return 120;
    if (format == 13) return 124;
    return 128;
}

// A tag for which this answers false is not parsed: ReadChunk stores such a chunk as raw bytes and
// adds a note.
bool KnownTag(const std::string& tag) {
    for (const std::string& t : DefaultChunkOrder())
        if (t == tag) return true;
    // Accepted besides the default order. Of these, GEN7 and GENL have a handler in ReadChunk; the
    // other four are passed over there without a note.
    for (const char* t : {"GEN7", "GENL", "HELP", "RASP", "PSPS", "STAT"})
        if (tag == t) return true;
    return false;
}

// Where a sprite frame, background or font takes its image from.
struct ImageRef {
    // Tells which list `index` points into. ResolveImages tests the first two kinds and takes what
    // is left as a font, so a new kind needs a branch of its own there.
    enum Kind { SpriteFrame, BackgroundImage, FontImage } kind;
    size_t index;
    // Used for sprite frames; backgrounds and fonts store 0.
    size_t frame;
    // File offset of the texture-page entry itself, not its number in the entry table, so it can
    // be followed without the list that Tpag builds.
    uint32_t itemOffset;
    // Names the owner in error texts, because the context prefix is just "images: " by the time
    // the image is cut out.
    std::string what;
};

// State of one read of one file. The data is borrowed and must stay valid while Run works; Run
// moves the result out, so an object serves for a single run.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, std::ostream* dump) : m_data(data), m_size(size), m_dump(dump) {}

    ReadResult Run() {
        // Walk appends a tag for each chunk it finds, so tags that a freshly built GameData may
        // start with have to go first.
        m_result.game.chunkOrder.clear();
        Walk();
        ResolveImages();
        // A member is not moved by itself on return; without the move the whole model would be
        // copied.
        return std::move(m_result);
    }

private:
    // ---- checked access ----
    void Need(uint64_t at, uint64_t n, const std::string& what) {
        // Each checked read counts as one unit of work. Records may point at the same tables over
        // and over, so the file's size alone does not bound the reading time; this limit does.
        if (++m_work > kWorkLimit) throw FormatError("too many records to be a real container");
        // Written as a subtraction so that at + n cannot wrap: with a size of 100, at 96 and n 8,
        // the test 8 > 4 throws. Testing `at` first keeps m_size - at from going below zero.
        if (at > m_size || n > m_size - at)
            throw FormatError(what + " at " + Hex(at) + " (" + std::to_string(n) + " bytes) lies outside the file (size " +
                              Hex(m_size) + ")");
    }
    uint8_t U8(uint64_t at) {
        Need(at, 1, "byte");
        return m_data[at];
    }
    uint16_t U16(uint64_t at) {
        Need(at, 2, "16-bit value");
        // Built from single bytes, low byte first, so the position needs no alignment.
        return uint16_t(m_data[at] | m_data[at + 1] << 8);
    }
    int16_t I16(uint64_t at) { return int16_t(U16(at)); }
    uint32_t U32(uint64_t at) {
        Need(at, 4, "32-bit value");
        uint32_t v;
        // memcpy because records may lie at unaligned positions. The bytes are taken in host
        // order, so the host has to be little-endian like the container.
        std::memcpy(&v, m_data + at, 4);
        return v;
    }
    int32_t I32(uint64_t at) { return int32_t(U32(at)); }
    float F32(uint64_t at) {
        uint32_t v = U32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Low half first. Each half is checked on its own, so a value cut off by the end of the file
    // throws on its second half.
    uint64_t U64(uint64_t at) { return uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32; }
    // Flags are stored as whole 32-bit words, and a nonzero word of whatever value counts as set.
    bool Bool(uint64_t at) { return U32(at) != 0; }

    // An offset to a record of at least `need` bytes.
    uint32_t Record(uint32_t offset, uint32_t need, const std::string& what) {
        // Checks the record's fixed part only; lists behind it are checked as they are read. The
        // sum is formed in 64 bits because an offset near 4 GiB would wrap in 32. Offset 0 throws,
        // so a caller whose table may have gaps must test for 0 before calling.
        if (offset == 0 || uint64_t(offset) + need > m_size)
            throw FormatError(what + ": offset " + Hex(offset) + " lies outside the file (size " + Hex(m_size) + ")");
        return offset;
    }

    // A string reference: the offset of the bytes, the u32 length just before them, a NUL after.
    // A bad reference is reported and read as an empty text; the record goes on.
    // Records may share strings and bytecode, but the model holds a copy of each:
    // a file that names one large block over and over would otherwise cost its
    // size squared. Past a budget tied to the file's size it is refused.
    void Copying(uint64_t n, const std::string& what) {
        // A file of 1 MiB may have up to 17 MiB copied out of it: the base of 1 MiB plus 16 times
        // its size. The count is not reset between chunks, so once the budget is spent each later
        // string or bytecode copy fails too.
        m_copied += n;
        if (m_copied > kCopyBase + kCopyFactor * uint64_t(m_size))
            throw FormatError(what + ": the records repeat more bytes than " + std::to_string(kCopyFactor) +
                              " times the file");
    }

    // Answers false, with an empty `out` and an error recorded, for a bad reference. It throws
    // only when the work or copy limit is passed, and that ends the chunk. What a reference of 0
    // means is left to the caller.
    bool StringAt(uint32_t ref, std::string& out, const std::string& what) {
        // The reads below go straight to memory instead of through Need, so the work is counted
        // here by hand.
        if (++m_work > kWorkLimit) throw FormatError("too many records to be a real container");
        // The length word stands at ref - 4, so a reference below 4 would read before the file. A
        // reference equal to the size gets through here and fails the next test, which asks for at
        // least the NUL.
        if (ref < 4 || ref > m_size) {
            Error(what + ": string reference " + Hex(ref) + " lies outside the file");
            out.clear();
            return false;
        }
        uint32_t len;
        std::memcpy(&len, m_data + ref - 4, 4);
        // The + 1 is the terminating NUL: a string of length 5 at 100 takes bytes 100 to 105, so
        // the file must have at least 106.
        if (uint64_t(ref) + len + 1 > m_size) {
            Error(what + ": string at " + Hex(ref) + " of length " + std::to_string(len) + " runs past the end of the file");
            out.clear();
            return false;
        }
        if (m_data[ref + len] != 0) {
            Error(what + ": string at " + Hex(ref) + " has no terminating NUL");
            out.clear();
            return false;
        }
        Copying(len, what);
        // The stored length decides, not the first NUL, so a text with NULs inside it is kept
        // whole.
        out.assign(reinterpret_cast<const char*>(m_data + ref), len);
        return true;
    }
    // Reads the reference held in the field at `fieldAt`. A reference of 0 gives an empty text
    // without an error; where absent and empty must be told apart, OptStr is the one to use.
    std::string Str(uint64_t fieldAt, const std::string& what) {
        uint32_t ref = U32(fieldAt);
        std::string s;
        if (ref != 0) StringAt(ref, s, what);
        return s;
    }
    // Only a reference of 0 gives nullopt. A nonzero reference that turns out bad gives an empty
    // text, so the field still counts as present.
    std::optional<std::string> OptStr(uint64_t fieldAt, const std::string& what) {
        uint32_t ref = U32(fieldAt);
        if (ref == 0) return std::nullopt;
        std::string s;
        StringAt(ref, s, what);
        return s;
    }

    // {count, count offsets} at `at`; the table itself must lie inside [at, end).
    std::vector<uint32_t> Table(uint64_t at, uint64_t end, const std::string& what) {
        // The count word itself is checked against the file; the test that follows measures the
        // whole table against `end`.
        uint32_t count = U32(at);
        // min(end, at) makes the room 0 when `at` lies past `end`, where a plain subtraction would
        // wrap. In 20 bytes of room four entries fit (4 * 4 + 4 = 20) and five do not. The test
        // stands before the allocation, so a damaged count cannot request gigabytes.
        if (uint64_t(count) * 4 + 4 > end - std::min(end, at))
            throw FormatError(what + ": a table of " + std::to_string(count) + " entries at " + Hex(at) +
                              " does not fit in its chunk");
        std::vector<uint32_t> offsets(count);
        for (uint32_t i = 0; i < count; ++i) offsets[i] = U32(at + 4 + 4ull * i);
        return offsets;
    }
    // {count, count offsets} anywhere in the file.
    std::vector<uint32_t> List(uint64_t at, const std::string& what) { return Table(at, m_size, what); }

    // The prefix is set by Walk and ResolveImages, so a message raised deep inside a record still
    // begins with its chunk, as in "SPRT: sprite 3: ...".
    void Error(const std::string& e) { m_result.errors.push_back(m_context + e); }
    // Starts an output line with two spaces per level; Out(0) also serves to continue a line begun
    // earlier. Callers format their text whether or not a listing is wanted, so without a stream
    // it goes to a sink that is emptied at each call and does not pile up.
    std::ostream& Out(int indent) {
        static std::ostringstream sink;
        if (!m_dump) {
            sink.str("");
            return sink;
        }
        for (int i = 0; i < indent; ++i) *m_dump << "  ";
        return *m_dump;
    }

    // ---- the walk ----
    void Walk() {
        // The first reads bypass Need, so the 8 bytes of the header are made sure of here.
        if (m_size < 8) {
            Error("the file is " + std::to_string(m_size) + " bytes long, too short for a FORM header");
            return;
        }
        std::string form(reinterpret_cast<const char*>(m_data), 4);
        // Either spelling of the tag is taken, and the size behind it is read the same way in both
        // cases.
        if (form != "FORM" && form != "MROF") {
            Error("the file does not begin with \"FORM\"");
            return;
        }
        std::memcpy(&m_result.formSize, m_data + 4, 4);
        // The size field does not count the tag and itself, hence the 8: a file of 1008 bytes
        // carries 1000.
        uint64_t end = uint64_t(m_result.formSize) + 8;
        Out(0) << "FORM size " << m_result.formSize << " (file " << m_size << " bytes)\n";
        if (end != m_size) {
            Error("the FORM size field gives " + std::to_string(end) + " bytes but the file has " + std::to_string(m_size));
            // A mismatch does not end the read. The walk covers the shorter of the two lengths, so
            // extra bytes at the end are ignored and a cut file is read as far as it goes.
            end = std::min<uint64_t>(end, m_size);
        }
        uint64_t pos = 8;
        while (pos < end) {
            if (pos + 8 > end) {
                Error("a chunk header at " + Hex(pos) + " is cut off");
                break;
            }
            std::string tag(reinterpret_cast<const char*>(m_data + pos), 4);
            // Chunks have no marker besides their tag. Bytes that cannot be a tag mean that the
            // previous size led to a wrong place, and since there is nothing to find the next
            // chunk by, the walk ends.
            bool printable = std::all_of(tag.begin(), tag.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
            });
            if (!printable) {
                Error("the bytes at " + Hex(pos) + " (" + Quote(tag) + ") are not a chunk tag");
                break;
            }
            uint32_t size;
            std::memcpy(&size, m_data + pos + 4, 4);
            // The next chunk's position follows from this size, so a size that cannot be right
            // ends the walk as well. Since the test comes before the chunk is recorded, the bodies
            // handed to ReadChunk lie inside the file.
            if (pos + 8 + size > end) {
                Error("chunk " + tag + " at " + Hex(pos) + " claims " + std::to_string(size) + " bytes but only " +
                      std::to_string(end - pos - 8) + " remain");
                break;
            }
            // Recorded before it is parsed, so a chunk whose contents turn out damaged still
            // appears in the list and in the order.
            m_result.chunks.push_back({tag, uint32_t(pos), size});
            m_result.game.chunkOrder.push_back(tag);
            Out(0) << tag << " at " << Hex(pos) << " size " << size << "\n";
            m_context = tag + ": ";
            m_work = 0;
            // Whatever a handler stored before it threw stays in the model. The next chunk is
            // found from the size field and not from where the handler stopped, so one damaged
            // chunk does not disturb the position of the others.
            try {
                ReadChunk(tag, uint32_t(pos + 8), size);
            } catch (const FormatError& e) {
                Error(e.what());
            } catch (const std::bad_alloc&) {
                // A count can pass the bounds tests and still ask for more memory than there is;
                // that is treated as damage to this chunk too.
                Error("a size or count too large to be real");
            }
            m_context.clear();
            pos += 8 + uint64_t(size);
        }
    }

    // Chooses the handler by tag. Handlers rely on chunks that came earlier in the file: objects
    // need the header's format version, sprites and backgrounds its major version, and VARI and
    // FUNC the code spans that CODE leaves behind. Parsing chunks in another order would select
    // the wrong layouts.
    void ReadChunk(const std::string& tag, uint32_t body, uint32_t size) {
        if (!KnownTag(tag)) {
            m_result.notes.push_back("chunk " + tag + " is not one the runner reads");
            // The bytes are kept under their tag; where the chunk stood among the others can be
            // seen from chunkOrder.
            m_result.game.extraChunks.push_back({tag, std::vector<uint8_t>(m_data + body, m_data + body + size)});
            return;
        }
        // Without this an empty chunk would have its count read from the header of the chunk
        // behind it. Leaving early keeps what the model already holds.
        if (size == 0) return;
        uint64_t end = uint64_t(body) + size;
        if (tag == "GEN8" || tag == "GEN7" || tag == "GENL") Gen8(body, end);
        else if (tag == "OPTN") Optn(body, end);
        else if (tag == "LANG") Lang(body);
        else if (tag == "EXTN") Extn(body, end);
        else if (tag == "SOND") Sond(body, end);
        else if (tag == "AGRP") Agrp(body, end);
        else if (tag == "AUDO") Audo(body, end);
        else if (tag == "SPRT") Sprt(body, end);
        else if (tag == "BGND") Bgnd(body, end);
        else if (tag == "PATH") PathChunk(body, end);
        else if (tag == "SCPT") Scpt(body, end);
        else if (tag == "GLOB") Glob(body, end);
        else if (tag == "SHDR") Shdr(body, end);
        else if (tag == "FONT") FontChunk(body, end);
        else if (tag == "TMLN") Tmln(body, end);
        else if (tag == "OBJT") Objt(body, end);
        else if (tag == "ROOM") RoomChunk(body, end);
        else if (tag == "TPAG") Tpag(body, end);
        else if (tag == "TXTR") Txtr(body, end);
        else if (tag == "STRG") Strg(body, end);
        else if (tag == "CODE") Code(body, end);
        else if (tag == "VARI") Vari(body, end);
        else if (tag == "FUNC") Func(body, end);
    }

    // ---- chunks ----
    void Gen8(uint32_t b, uint64_t end) {
        Header& h = m_result.game.header;
        h.debug = U8(b);
        h.formatVersion = U8(b + 1);
        // `has` answers whether a field ends at or before the room order. Shorter, older headers
        // thus keep the model's defaults for the fields they lack, instead of taking room numbers
        // for field values.
        uint32_t orderAt = RoomOrderPosition(h.formatVersion);
        auto has = [&](uint32_t off, uint32_t width) { return off + width <= orderAt; };
        if (has(4, 4)) h.fileName = Str(b + 4, "file name");
        if (has(8, 4)) h.configName = Str(b + 8, "configuration name");
        if (has(12, 4)) h.lastInstanceId = I32(b + 12);
        if (has(16, 4)) h.lastTileId = I32(b + 16);
        if (has(20, 4)) h.gameId = I32(b + 20);
        // Tested byte by byte because the oldest formats place the room order at 36, inside these
        // 16 bytes; then only the 12 bytes at 24 to 35 are read.
        for (uint32_t i = 0; i < 16 && 24 + i < orderAt; ++i) h.guid[i] = U8(b + 24 + i);
        if (has(40, 4)) h.gameName = Str(b + 40, "game name");
        if (has(44, 4)) h.majorVersion = U32(b + 44);
        if (has(48, 12)) {
            h.minorVersion = U32(b + 48);
            h.release = U32(b + 52);
            h.build = U32(b + 56);
        }
        if (has(60, 12)) {
            h.windowWidth = U32(b + 60);
            h.windowHeight = U32(b + 64);
            h.infoFlags = U32(b + 68);
        }
        if (has(72, 28))
            for (uint32_t i = 0; i < 28; ++i) h.buildData[i] = U8(b + 72 + i);
        if (has(100, 4)) h.displayName = Str(b + 100, "display name");
        if (has(104, 8)) h.activeTargets = U64(b + 104);
        if (has(112, 8)) h.functionClasses = U64(b + 112);
        if (has(120, 4)) h.steamAppId = I32(b + 120);
        if (has(124, 4)) h.debuggerPort = U32(b + 124);
        if (b + orderAt + 4 > end) throw FormatError("the header ends before its room order");
        std::vector<uint32_t> order = Table(b + orderAt, end, "room order");
        h.roomOrder.assign(order.begin(), order.end());
        // First byte behind the room order: its count word and 4 bytes for each room. With 3 rooms
        // in format 16 that is 128 + 4 + 12 = 144 bytes into the body.
        uint64_t after = b + orderAt + 4 + 4ull * order.size();
        // These 44 bytes exist only when both versions are high enough: 40 bytes that are kept as
        // they are, then the game speed as a float.
        if (h.formatVersion > 13 && h.majorVersion > 1) {
            if (after + 44 > end) throw FormatError("the header ends before its game speed");
            for (uint32_t i = 0; i < 40; ++i) h.speedBlock[i] = U8(after + i);
            h.gameSpeed = F32(after + 40);
        }
        Out(1) << "format " << int(h.formatVersion) << " debug " << int(h.debug) << " game " << Quote(h.gameName)
               << " file " << Quote(h.fileName) << " config " << Quote(h.configName) << " display "
               << Quote(h.displayName) << "\n";
        Out(1) << "game id " << h.gameId << " version " << h.majorVersion << "." << h.minorVersion << "."
               << h.release << "." << h.build << " last instance id " << h.lastInstanceId << " last tile id "
               << h.lastTileId << "\n";
        Out(1) << "window " << h.windowWidth << "x" << h.windowHeight << " info flags " << Hex(h.infoFlags)
               << " targets " << Hex(h.activeTargets) << " function classes " << Hex(h.functionClasses)
               << " steam " << h.steamAppId << " debugger port " << h.debuggerPort << "\n";
        Out(1) << "room order (" << order.size() << "):";
        for (int32_t r : h.roomOrder) Out(0) << " " << r;
        Out(0) << "\n";
        if (h.formatVersion > 13 && h.majorVersion > 1) Out(1) << "game speed " << Float(h.gameSpeed) << "\n";
    }

    void Optn(uint32_t b, uint64_t end) {
        Options& o = m_result.game.options;
        uint32_t first = U32(b);
        uint64_t at;
        // The top bit of the first word marks the newer layout. Without it the same word is
        // already the first of the 35 plain values, which is why the other branch reads from
        // offset 0 again.
        if (first & 0x80000000u) {
            o.newerLayout = true;
            o.layoutVersion = U32(b + 4);
            o.flags = U64(b + 8);
            o.scale = U32(b + 16);
            o.windowColour = U32(b + 20);
            o.colourDepth = U32(b + 24);
            o.resolution = U32(b + 28);
            o.refreshRate = U32(b + 32);
            o.vsync = U32(b + 36);
            o.priority = U32(b + 40);
            // Stored as the words found in the file. They are not queued for ResolveImages, so no
            // pixels are fetched for them.
            o.images = {U32(b + 44), U32(b + 48)};
            o.loadingImage = U32(b + 52);
            o.loadingAlpha = U32(b + 56);
            // The fixed part of the newer layout ends here, and the constants follow at once. Both
            // branches leave `at` on the constant count.
            at = b + 60;
            Out(1) << "newer layout version " << o.layoutVersion << " flags " << Hex(o.flags) << " scale " << o.scale
                   << " window colour " << Hex(o.windowColour) << " depth/resolution/refresh " << o.colourDepth << "/"
                   << o.resolution << "/" << o.refreshRate << " loading alpha " << o.loadingAlpha << "\n";
        } else {
            o.newerLayout = false;
            // Emptied first because the values are appended; values already in the model would
            // push the read ones out of place.
            o.olderValues.clear();
            for (int i = 0; i < 35; ++i) o.olderValues.push_back(U32(b + 4ull * i));
            at = b + 140;
            Out(1) << "older layout:";
            for (uint32_t v : o.olderValues) Out(0) << " " << v;
            Out(0) << "\n";
        }
        uint32_t count = U32(at);
        // A constant is two string references of 4 bytes, behind the 4-byte count: three constants
        // take 28 bytes.
        if (uint64_t(count) * 8 + 4 > end - at) throw FormatError("the constant count " + std::to_string(count) + " does not fit");
        o.constants.clear();
        for (uint32_t i = 0; i < count; ++i) {
            std::string what = "constant " + std::to_string(i);
            Constant c{Str(at + 4 + 8ull * i, what + " name"), Str(at + 8 + 8ull * i, what + " value")};
            Out(1) << "constant " << i << " " << Quote(c.name) << " = " << Quote(c.value) << "\n";
            o.constants.push_back(std::move(c));
        }
    }

    void Lang(uint32_t b) {
        Languages& l = m_result.game.languages;
        l.unused = U32(b);
        uint32_t langs = U32(b + 4), entries = U32(b + 8);
        // Coarse bounds, one entry per 4 bytes of file and one language per 8, tested before both
        // counts are multiplied below, where unbounded values could wrap.
        if (entries > m_size / 4 || langs > m_size / 8) throw FormatError("language or entry count too large for the file");
        // Covers the whole table: the entry names, then per language a name, a region and one text
        // for each entry. With 10 entries and 2 languages that is 40 + 2 * 48 = 136 bytes.
        Need(b + 12, uint64_t(entries) * 4 + uint64_t(langs) * (8 + 4ull * entries), "language table");
        l.entries.clear();
        l.languages.clear();
        for (uint32_t e = 0; e < entries; ++e) l.entries.push_back(Str(b + 12 + 4ull * e, "entry name"));
        uint64_t at = b + 12 + 4ull * entries;
        Out(1) << langs << " languages, " << entries << " entries\n";
        for (uint32_t i = 0; i < langs; ++i) {
            Language lang;
            lang.name = Str(at, "language name");
            lang.region = Str(at + 4, "language region");
            // Texts stand in the order of the entry names, so texts[e] belongs to entries[e]. A
            // bad reference still adds an empty text, which keeps the two lists in step.
            for (uint32_t e = 0; e < entries; ++e) lang.texts.push_back(Str(at + 8 + 4ull * e, "language text"));
            Out(1) << "language " << i << " " << Quote(lang.name) << " region " << Quote(lang.region) << "\n";
            at += 8 + 4ull * entries;
            l.languages.push_back(std::move(lang));
        }
        for (uint32_t e = 0; e < entries; ++e) Out(2) << "entry " << e << " " << Quote(l.entries[e]) << "\n";
    }

    void Extn(uint32_t b, uint64_t end) {
        auto& packages = m_result.game.extensions;
        std::vector<uint32_t> offs = Table(b, end, "package table");
        // One slot per table entry, filled in as the records are read. An offset of 0 leaves its
        // slot empty, so later packages keep the numbers by which they are referred to. The other
        // chunks that assign nullopt work in the same way.
        packages.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "package " << i << " (none)\n";
                continue;
            }
            std::string what = "package " + std::to_string(i);
            // Three string references and the count of the file table, which stands inside the
            // record and not behind a further offset.
            uint32_t p = Record(offs[i], 16, what);
            ExtensionPackage pkg;
            pkg.folder = Str(p, what + " folder");
            pkg.name = Str(p + 4, what + " name");
            pkg.className = Str(p + 8, what + " class name");
            Out(1) << "package " << i << " at " << Hex(p) << " " << Quote(pkg.name) << " folder " << Quote(pkg.folder)
                   << " class " << Quote(pkg.className) << "\n";
            // The nested tables are held to the limits of the file only, not to those of the
            // chunk.
            std::vector<uint32_t> files = List(p + 12, what + " file table");
            for (size_t f = 0; f < files.size(); ++f) {
                if (files[f] == 0) {
                    pkg.files.push_back(std::nullopt);
                    Out(2) << "file " << f << " (none)\n";
                    continue;
                }
                std::string fw = what + " file " + std::to_string(f);
                uint32_t fp = Record(files[f], 20, fw);
                ExtensionFile file;
                file.fileName = Str(fp, fw + " name");
                file.finalFunction = Str(fp + 4, fw + " finalisation function");
                file.initFunction = Str(fp + 8, fw + " initialisation function");
                file.kind = U32(fp + 12);
                Out(2) << "file " << f << " at " << Hex(fp) << " " << Quote(file.fileName) << " kind " << file.kind
                       << " init " << Quote(file.initFunction) << " final " << Quote(file.finalFunction) << "\n";
                std::vector<uint32_t> fns = List(fp + 16, fw + " function table");
                for (size_t k = 0; k < fns.size(); ++k) {
                    std::string kw = fw + " function " + std::to_string(k);
                    // Functions may not have gaps: an offset of 0, which a package or a file may
                    // have, throws here and ends the chunk.
                    uint32_t kp = Record(fns[k], 24, kw);
                    ExtensionFunction fn;
                    fn.name = Str(kp, kw + " name");
                    fn.id = U32(kp + 4);
                    fn.callType = U32(kp + 8);
                    fn.returnType = U32(kp + 12);
                    fn.externalName = Str(kp + 16, kw + " external name");
                    std::vector<uint32_t> args = List(kp + 20, kw + " argument types");
                    fn.argumentTypes = args;
                    Out(3) << "function " << k << " at " << Hex(kp) << " " << Quote(fn.name) << " id " << fn.id
                           << " external " << Quote(fn.externalName) << " call type " << fn.callType << " returns "
                           << fn.returnType << " arguments " << args.size() << "\n";
                    file.functions.push_back(std::move(fn));
                }
                pkg.files.push_back(std::move(file));
            }
            // The slot is filled once the package is complete. If something above throws, this
            // slot and those after it stay empty, while earlier packages are kept.
            packages[i] = std::move(pkg);
        }
    }

    void Sond(uint32_t b, uint64_t end) {
        auto& sounds = m_result.game.sounds;
        std::vector<uint32_t> offs = Table(b, end, "sound table");
        sounds.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "sound " << i << " (none)\n";
                continue;
            }
            std::string what = "sound " + std::to_string(i);
            uint32_t p = Record(offs[i], 36, what);
            Sound s;
            s.name = Str(p, what + " name");
            s.kind = I32(p + 4);
            s.extension = Str(p + 8, what + " extension");
            s.fileName = Str(p + 12, what + " file name");
            s.effects = U32(p + 16);
            s.volume = F32(p + 20);
            s.pitch = F32(p + 24);
            s.group = I32(p + 28);
            // Kept as read. The audio data may come later in the file, so the index is not
            // compared with it here.
            s.audioIndex = I32(p + 32);
            Out(1) << "sound " << i << " at " << Hex(p) << " " << Quote(s.name) << " kind " << s.kind << " file "
                   << Quote(s.fileName) << " ext " << Quote(s.extension) << " volume " << Float(s.volume) << " pitch "
                   << Float(s.pitch) << " group " << s.group << " audio " << s.audioIndex << "\n";
            sounds[i] = std::move(s);
        }
    }

    void Agrp(uint32_t b, uint64_t end) {
        std::vector<uint32_t> offs = Table(b, end, "audio group table");
        auto& groups = m_result.game.audioGroups;
        groups.clear();
        for (size_t i = 0; i < offs.size(); ++i) {
            std::string name;
            // A gap becomes an empty name instead of being dropped, so a group's number remains
            // its place in the list.
            if (offs[i] != 0) name = Str(Record(offs[i], 4, "audio group " + std::to_string(i)), "audio group name");
            Out(1) << "audio group " << i << " " << Quote(name) << "\n";
            groups.push_back(std::move(name));
        }
    }

    void Audo(uint32_t b, uint64_t end) {
        std::vector<uint32_t> offs = Table(b, end, "audio table");
        auto& audio = m_result.game.audio;
        audio.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "audio " << i << " (none)\n";
                continue;
            }
            std::string what = "audio " + std::to_string(i);
            uint32_t p = Record(offs[i], 4, what);
            uint32_t len = U32(p);
            // 4ull widens the sum to 64 bits. The check precedes the copy, because the length is
            // whatever the file claims.
            Need(p + 4ull, len, what + " data");
            audio[i] = std::vector<uint8_t>(m_data + p + 4, m_data + p + 4 + len);
            Out(1) << "audio " << i << " at " << Hex(p) << " " << len << " bytes\n";
        }
    }

    void Sprt(uint32_t b, uint64_t end) {
        auto& sprites = m_result.game.sprites;
        std::vector<uint32_t> offs = Table(b, end, "sprite table");
        sprites.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "sprite " << i << " (none)\n";
                continue;
            }
            std::string what = "sprite " + std::to_string(i);
            uint32_t p = Record(offs[i], 60, what);
            Sprite s;
            s.name = Str(p, what + " name");
            s.width = I32(p + 4);
            s.height = I32(p + 8);
            // The file order of the box is left, right, bottom, top; reading it as left, top,
            // right, bottom would swap the sides.
            s.bboxLeft = I32(p + 12);
            s.bboxRight = I32(p + 16);
            s.bboxBottom = I32(p + 20);
            s.bboxTop = I32(p + 24);
            s.transparent = Bool(p + 28);
            s.smooth = Bool(p + 32);
            s.preload = Bool(p + 36);
            s.bboxMode = I32(p + 40);
            s.precise = Bool(p + 44);
            s.originX = I32(p + 48);
            s.originY = I32(p + 52);
            // In a plain entry this word is the frame count and the frame offsets follow it at p +
            // 60. The value -1 is no count but marks an extended entry.
            int32_t frames = I32(p + 56);
            Out(1) << "sprite " << i << " at " << Hex(p) << " " << Quote(s.name) << " " << s.width << "x" << s.height
                   << " origin " << s.originX << "," << s.originY << " bbox " << s.bboxLeft << "," << s.bboxTop << "-"
                   << s.bboxRight << "," << s.bboxBottom << " mode " << s.bboxMode << " precise " << s.precise
                   << " transparent " << s.transparent << " smooth " << s.smooth << " preload " << s.preload << "\n";
            uint64_t listAt = p + 60;
            if (frames == -1) {
                s.extended = true;
                s.extendedVersion = U32(p + 60);
                s.kind = U32(p + 64);
                listAt = p + 68;
                // The newer layout puts the playback speed in front of what follows, which shifts
                // the rest of the record by 4 bytes.
                if (NewerLayout()) {
                    s.playbackSpeed = F32(listAt);
                    listAt += 4;
                }
                Out(2) << "extended entry version " << s.extendedVersion << " kind " << s.kind << " speed "
                       << Float(s.playbackSpeed) << "\n";
                if (s.kind == 1) {
                    // The word at listAt is stepped over unread, here and for kind 2. Vector and
                    // skeleton sprites have no frame list or masks of the raster kind, so they are
                    // stored and left at this point.
                    s.vector = Vector(listAt + 4, what + " vector data");
                    sprites[i] = std::move(s);
                    continue;
                }
                if (s.kind == 2) {
                    uint64_t at = listAt + 4;
                    uint32_t json = U32(at), atlas = U32(at + 4), texture = U32(at + 8);
                    s.skeleton.textureWidth = U32(at + 12);
                    s.skeleton.textureHeight = U32(at + 16);
                    // The JSON, the atlas and the texture follow the five words directly, with no
                    // padding between them. This one check covers all three, and the raw pointers
                    // below rely on it. The first length is widened so that the sum of the three
                    // cannot wrap.
                    Need(at + 20, uint64_t(json) + atlas + texture, what + " skeleton");
                    const char* text = reinterpret_cast<const char*>(m_data + at + 20);
                    s.skeleton.json.assign(text, json);
                    s.skeleton.atlas.assign(text + json, atlas);
                    s.skeleton.texture.assign(m_data + at + 20 + json + atlas, m_data + at + 20 + json + atlas + texture);
                    Out(2) << "skeleton: JSON " << json << " bytes, atlas " << atlas << " bytes, texture " << texture
                           << " bytes " << s.skeleton.textureWidth << "x" << s.skeleton.textureHeight << "\n";
                    sprites[i] = std::move(s);
                    continue;
                }
                if (s.kind != 0) throw FormatError(what + ": unknown sprite kind " + std::to_string(s.kind));
                // In the older layout an extended raster entry is read as having no frames, and
                // the mask count is taken from where the frame list would begin. The newer layout
                // stores a count first.
                frames = 0;
                if (NewerLayout()) {
                    frames = I32(listAt);
                    listAt += 4;
                }
            }
            // Comes before the mask code, where a negative side would turn into a huge unsigned
            // number and an unlimited one into a huge allocation.
            if (s.width < 0 || s.height < 0 || s.width > int32_t(kMaxImageSide) || s.height > int32_t(kMaxImageSide))
                throw FormatError(what + ": size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " out of range");
            if (frames < 0) throw FormatError(what + ": frame count " + std::to_string(frames));
            // The extra 4 bytes are the mask count, which stands right behind the frame offsets.
            Need(listAt, uint64_t(frames) * 4 + 4, what + " frame list");
            s.frames.resize(size_t(frames));
            Out(2) << frames << " frames:";
            for (int32_t f = 0; f < frames; ++f) {
                uint32_t item = U32(listAt + 4ull * f);
                Out(0) << " " << Hex(item);
                // The pages may not have been read yet, so the offset is queued for ResolveImages.
                // Indices are stored instead of a pointer because `s` is moved into the sprite
                // list below. An offset of 0 leaves the frame as an empty image.
                if (item != 0)
                    m_imageRefs.push_back({ImageRef::SpriteFrame, i, size_t(f), item, what + " frame " + std::to_string(f)});
            }
            Out(0) << "\n";
            uint64_t at = listAt + 4ull * frames;
            int32_t masks = I32(at);
            // Mask rows are packed into whole bytes: a width of 56 takes 7 bytes, a width of 57
            // takes 8.
            uint64_t rowBytes = (uint64_t(s.width) + 7) / 8;
            // The count needs a limit of its own: for a sprite of width 0 the product in the next
            // check is 0 whatever the count is.
            if (masks < 0 || uint64_t(masks) > m_size) throw FormatError(what + ": mask count " + std::to_string(masks));
            Need(at + 4, uint64_t(masks) * s.height * rowBytes, what + " masks");
            for (int32_t m = 0; m < masks; ++m) {
                std::vector<uint8_t> mask(size_t(s.width) * s.height);
                for (int32_t y = 0; y < s.height; ++y)
                    for (int32_t x = 0; x < s.width; ++x) {
                        // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1
                        // of the row, at bit 7 - 2 = 5. The model's mask spends a byte holding 0
                        // or 1 on each pixel.
                        uint8_t byte = m_data[at + 4 + (uint64_t(m) * s.height + y) * rowBytes + x / 8];
                        mask[size_t(y) * s.width + x] = (byte >> (7 - x % 8)) & 1;
                    }
                s.masks.push_back(std::move(mask));
            }
            Out(2) << masks << " masks\n";
            sprites[i] = std::move(s);
        }
    }

    // Answers from the header as read so far, so the header chunk has to stand before the sprites
    // and backgrounds for their layouts to be chosen rightly.
    bool NewerLayout() const { return m_result.game.header.majorVersion > 1; }

    // ---- vector data ----
    std::vector<uint8_t> Bytes(uint64_t& at, uint64_t n, const std::string& what) {
        Need(at, n, what);
        std::vector<uint8_t> out(m_data + at, m_data + at + n);
        // Steps over the padding to a multiple of 4 as well: 5 bytes move the position by 8. The
        // padding itself is not checked; if it reaches past the file, the next read throws.
        at += (n + 3) & ~uint64_t(3);
        return out;
    }
    // T has to be a 4-byte type, because count * 4 bytes are copied into `count` elements.
    template <typename T>
    std::vector<T> Words(uint64_t& at, uint64_t count, const std::string& what) {
        Need(at, count * 4, what);
        std::vector<T> out(count);
        // An empty vector may answer a null data(), which memcpy must not be given even for 0
        // bytes.
        if (count > 0) std::memcpy(out.data(), m_data + at, count * 4);
        at += count * 4;
        return out;
    }
    // Takes the length from the array's type, so the model's declaration decides how many words
    // are consumed. Changing an array's size there changes what is read here and shifts all that
    // follows.
    template <size_t N, typename T>
    void Fixed(uint64_t& at, std::array<T, N>& out) {
        Need(at, N * 4, "vector record");
        std::memcpy(out.data(), m_data + at, N * 4);
        at += N * 4;
    }

    // Nothing in this block is found by offset: `at` is a single cursor, which Bytes, Words and
    // Fixed advance by reference. A field left out or read twice therefore shifts everything
    // behind it, so each `at +=` must match the reads beside it.
    VectorData Vector(uint64_t at, const std::string& what) {
        VectorData d;
        uint32_t first = U32(at);
        at += 4;
        // The first word carries two things: the top bit says whether a version word follows, and
        // the other 31 bits are the length of the JPEG tables. Without the bit, version 4 is
        // assumed, and versionStored keeps the two cases apart.
        if (first & 0x80000000u) {
            d.versionStored = true;
            d.version = U32(at);
            at += 4;
        } else {
            d.versionStored = false;
            d.version = 4;
        }
        d.jpegTables = Bytes(at, first & 0x7FFFFFFFu, what + " JPEG tables");
        uint32_t items = U32(at);
        at += 4;
        // The count is not tested beforehand. Each turn reads at least 8 bytes through checked
        // calls, so an inflated count ends at the end of the file or at the work limit.
        for (uint32_t i = 0; i < items; ++i) {
            VectorItem item;
            item.type = U32(at);
            item.id = U32(at + 4);
            at += 8;
            if (item.type == 1) {
                Fixed(at, item.shapeHead);
                uint32_t groups = U32(at);
                at += 4;
                for (uint32_t g = 0; g < groups; ++g) {
                    VectorStyleGroup group;
                    uint32_t fills = U32(at), lines = U32(at + 4), meshes = U32(at + 8);
                    at += 12;
                    for (uint32_t f = 0; f < fills; ++f) {
                        VectorFill fill;
                        fill.type = U32(at);
                        at += 4;
                        // The type decides the length: type 1 has one colour word; types 2 and 3
                        // share a kind word, a matrix and a further block, with a bitmap id in
                        // front for type 3 and gradient stops behind for type 2. For another type
                        // nothing is consumed beyond the type word.
                        if (fill.type == 1) {
                            fill.colour = U32(at);
                            at += 4;
                        } else if (fill.type == 2 || fill.type == 3) {
                            fill.kind = U32(at);
                            at += 4;
                            if (fill.type == 3) {
                                fill.bitmapId = U32(at);
                                at += 4;
                            }
                            Fixed(at, fill.matrix);
                            Fixed(at, fill.unused);
                            if (fill.type == 2) {
                                uint32_t stops = U32(at);
                                at += 4;
                                // A stop is two words. Checking them together refuses an
                                // impossible count before the list starts to grow.
                                Need(at, uint64_t(stops) * 8, what + " gradient stops");
                                for (uint32_t k = 0; k < stops; ++k, at += 8) fill.stops.push_back({U32(at), U32(at + 4)});
                            }
                        }
                        group.fills.push_back(std::move(fill));
                    }
                    group.lineColours = Words<uint32_t>(at, lines, what + " line colours");
                    for (uint32_t m = 0; m < meshes; ++m) {
                        VectorMesh mesh;
                        mesh.unused = U32(at);
                        mesh.fillIndex = I32(at + 4);
                        mesh.lineIndex = I32(at + 8);
                        uint64_t counts[9] = {};
                        // Later versions append counts: five up to version 4, seven in version 5,
                        // nine from version 6. Counts that are not stored stay 0, so their Words
                        // calls further down give empty lists and do not move the cursor.
                        int n = d.version >= 6 ? 9 : d.version >= 5 ? 7 : 5;
                        for (int k = 0; k < n; ++k) counts[k] = U32(at + 12 + 4ull * k);
                        // Passes the three leading words and the counts: 12 + 7 * 4 = 40 bytes in
                        // version 5.
                        at += 12 + 4ull * n;
                        // The arrays follow in the order of their counts, and a count is in
                        // elements, not words: 4 vertices are 8 floats, and 4 triangles are 12
                        // indices.
                        mesh.fillVertices = Words<float>(at, counts[0] * 2, what + " fill vertices");
                        mesh.pairs = Words<uint32_t>(at, counts[1] * 2, what + " pairs");
                        mesh.fillTriangles = Words<uint32_t>(at, counts[2] * 3, what + " fill triangles");
                        mesh.lineVertices = Words<float>(at, counts[3] * 2, what + " line vertices");
                        mesh.lineTriangles = Words<uint32_t>(at, counts[4] * 3, what + " line triangles");
                        mesh.fillFringeEdges = Words<uint32_t>(at, counts[5] * 2, what + " fill fringe edges");
                        mesh.fillFringeNormals = Words<float>(at, counts[6] * 2, what + " fill fringe normals");
                        mesh.lineFringeEdges = Words<uint32_t>(at, counts[7] * 2, what + " line fringe edges");
                        mesh.lineFringeNormals = Words<float>(at, counts[8] * 2, what + " line fringe normals");
                        group.meshes.push_back(std::move(mesh));
                    }
                    item.groups.push_back(std::move(group));
                }
            } else if (item.type == 2) {
                VectorBitmap& b = item.bitmap;
                b.kind = U32(at);
                b.width = U32(at + 4);
                b.height = U32(at + 8);
                // Held in 64 bits so that the sum of three 32-bit lengths cannot wrap and slip
                // past the check.
                uint64_t la = U32(at + 12), lb = U32(at + 16), lc = U32(at + 20);
                at += 24;
                Need(at, la + lb + lc, what + " bitmap");
                b.a.assign(m_data + at, m_data + at + la);
                b.b.assign(m_data + at + la, m_data + at + la + lb);
                b.c.assign(m_data + at + la + lb, m_data + at + la + lb + lc);
                // The padding applies to the three blocks together, not to each: lengths of 3, 4
                // and 6 make 13 bytes, and the cursor moves by 16.
                at += (la + lb + lc + 3) & ~uint64_t(3);
            }
            // An item of a type other than 1 or 2 is kept with its type and id alone, and reading
            // goes on right behind them.
            d.items.push_back(std::move(item));
        }
        d.timelineUnused = U32(at);
        // The frame count stands here and the mask count after the bounds, but the frames and
        // masks themselves come later, frames first. Both counts are therefore held until their
        // loops.
        uint32_t frames = U32(at + 4);
        at += 8;
        Fixed(at, d.bounds);
        uint32_t masks = U32(at);
        d.maskWidth = U32(at + 4);
        d.maskHeight = U32(at + 8);
        at += 12;
        for (uint32_t f = 0; f < frames; ++f) {
            VectorFrame frame;
            uint32_t objects = U32(at);
            at += 4;
            Fixed(at, frame.bounds);
            // Looks at the objects of the frame as a whole, so that an impossible count fails
            // before the first one is built.
            Need(at, uint64_t(objects) * 100, what + " frame objects");
            for (uint32_t o = 0; o < objects; ++o) {
                VectorObject obj;
                obj.hasItem = U32(at);
                obj.item = U32(at + 4);
                obj.depth = I32(at + 8);
                obj.clipDepth = I32(at + 12);
                at += 16;
                Fixed(at, obj.multiply);
                Fixed(at, obj.add);
                Fixed(at, obj.bounds);
                Fixed(at, obj.matrix);
                Fixed(at, obj.unused);
                frame.objects.push_back(obj);
            }
            d.frames.push_back(std::move(frame));
        }
        // These masks stay the byte blocks found in the file, each with its own length; they are
        // not unpacked to one byte per pixel as raster sprite masks are.
        for (uint32_t m = 0; m < masks; ++m) {
            uint32_t len = U32(at);
            at += 4;
            d.masks.push_back(Bytes(at, len, what + " mask"));
        }
        Out(2) << "vector data version " << d.version << ": " << d.items.size() << " items, " << d.frames.size()
               << " frames, " << d.masks.size() << " masks " << d.maskWidth << "x" << d.maskHeight << "\n";
        return d;
    }

    void Bgnd(uint32_t b, uint64_t end) {
        auto& bgs = m_result.game.backgrounds;
        std::vector<uint32_t> offs = Table(b, end, "background table");
        bgs.assign(offs.size(), std::nullopt);
        bool newer = NewerLayout();
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "background " << i << " (none)\n";
                continue;
            }
            std::string what = "background " + std::to_string(i);
            // 20 bytes are the whole record in the older layout. The tile fields of the newer one
            // are checked as they are read.
            uint32_t p = Record(offs[i], 20, what);
            Background bg;
            bg.name = Str(p, what + " name");
            bg.transparent = Bool(p + 4);
            bg.smooth = Bool(p + 8);
            bg.preload = Bool(p + 12);
            uint32_t item = U32(p + 16);
            Out(1) << "background " << i << " at " << Hex(p) << " " << Quote(bg.name) << " transparent "
                   << bg.transparent << " smooth " << bg.smooth << " preload " << bg.preload << " entry " << Hex(item)
                   << "\n";
            // `newer` has to be tested first: in the older layout the record ends at p + 20, and
            // that word would belong to something else.
            if (newer && U32(p + 20) > 1) {
                bg.tileSet = true;
                bg.tileWidth = U32(p + 24);
                bg.tileHeight = U32(p + 28);
                bg.borderX = U32(p + 32);
                bg.borderY = U32(p + 36);
                bg.columns = U32(p + 40);
                bg.framesPerTile = U32(p + 44);
                uint32_t stored = U32(p + 48);
                // The word at p + 52 is not read: the 64-bit frame time begins at p + 56 and the
                // tile ids at p + 64.
                bg.frameTime = U64(p + 56);
                Need(p + 64, uint64_t(stored) * 4, what + " tile ids");
                for (uint32_t k = 0; k < stored; ++k) bg.tileIds.push_back(U32(p + 64 + 4ull * k));
                Out(2) << "tiles " << bg.tileWidth << "x" << bg.tileHeight << " border " << bg.borderX << ","
                       << bg.borderY << " columns " << bg.columns << " frames " << bg.framesPerTile << " frame time "
                       << bg.frameTime << " ids " << stored << "\n";
            }
            if (item != 0) {
                // An empty image in place of nullopt says that the background has one;
                // ResolveImages fills in the pixels, and skips a record whose image is not set.
                bg.image = Image{};
                m_imageRefs.push_back({ImageRef::BackgroundImage, i, 0, item, what});
            }
            bgs[i] = std::move(bg);
        }
    }

    void PathChunk(uint32_t b, uint64_t end) {
        auto& paths = m_result.game.paths;
        std::vector<uint32_t> offs = Table(b, end, "path table");
        paths.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "path " << i << " (none)\n";
                continue;
            }
            std::string what = "path " + std::to_string(i);
            uint32_t p = Record(offs[i], 20, what);
            Path path;
            path.name = Str(p, what + " name");
            path.kind = U32(p + 4);
            path.closed = Bool(p + 8);
            path.precision = U32(p + 12);
            uint32_t n = U32(p + 16);
            // A point is three floats: x, y and speed. A path of 4 points takes 20 + 48 = 68
            // bytes.
            Need(p + 20, uint64_t(n) * 12, what + " points");
            for (uint32_t k = 0; k < n; ++k)
                path.points.push_back({F32(p + 20 + 12ull * k), F32(p + 24 + 12ull * k), F32(p + 28 + 12ull * k)});
            Out(1) << "path " << i << " at " << Hex(p) << " " << Quote(path.name) << " kind " << path.kind << " closed "
                   << path.closed << " precision " << path.precision << " points " << n << "\n";
            for (const PathPoint& pt : path.points)
                Out(2) << Float(pt.x) << "," << Float(pt.y) << " speed " << Float(pt.speed) << "\n";
            paths[i] = std::move(path);
        }
    }

    void Scpt(uint32_t b, uint64_t end) {
        auto& scripts = m_result.game.scripts;
        std::vector<uint32_t> offs = Table(b, end, "script table");
        scripts.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "script " << i << " (none)\n";
                continue;
            }
            std::string what = "script " + std::to_string(i);
            uint32_t p = Record(offs[i], 8, what);
            // The code index is kept as read and not compared with the code entries, whose chunk
            // may come later in the file.
            Script s{Str(p, what + " name"), U32(p + 4)};
            Out(1) << "script " << i << " at " << Hex(p) << " " << Quote(s.name) << " code " << s.codeIndex << "\n";
            scripts[i] = std::move(s);
        }
    }

    void Glob(uint32_t b, uint64_t end) {
        // The entries are code ids and not offsets, but the shape {count, words} is the same, so
        // Table can read them.
        std::vector<uint32_t> ids = Table(b, end, "global initialisation list");
        m_result.game.globalInitCode.assign(ids.begin(), ids.end());
        Out(1) << ids.size() << " global initialisation code ids:";
        // Printed as signed, so that 0xffffffff shows as -1.
        for (uint32_t id : ids) Out(0) << " " << int32_t(id);
        Out(0) << "\n";
    }

    void Shdr(uint32_t b, uint64_t end) {
        auto& shaders = m_result.game.shaders;
        std::vector<uint32_t> offs = Table(b, end, "shader table");
        shaders.assign(offs.size(), std::nullopt);
        static const char* kSlots[8] = {"GLSL ES vertex", "GLSL ES fragment", "GLSL vertex", "GLSL fragment",
                                        "HLSL9 vertex", "HLSL9 fragment", "fourth vertex", "fourth fragment"};
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "shader " << i << " (none)\n";
                continue;
            }
            std::string what = "shader " + std::to_string(i);
            uint32_t p = Record(offs[i], 44, what);
            Shader s;
            s.name = Str(p, what + " name");
            uint32_t type = U32(p + 4);
            // The type word holds a flag in its top bit: 0x80000001 is type 1 with the extended
            // part present behind the attributes.
            s.type = type & 0x7FFFFFFFu;
            s.extended = (type & 0x80000000u) != 0;
            Out(1) << "shader " << i << " at " << Hex(p) << " " << Quote(s.name) << " type " << s.type
                   << (s.extended ? " extended" : "") << "\n";
            for (int k = 0; k < 8; ++k) {
                // OptStr and not Str, so that a language without a source remains distinct from
                // one with an empty source.
                s.sources[k] = OptStr(p + 8 + 4ull * k, what + " " + kSlots[k] + " source");
                if (s.sources[k]) Out(2) << kSlots[k] << " source: " << s.sources[k]->size() << " bytes\n";
            }
            uint32_t n = U32(p + 40);
            Need(p + 44, uint64_t(n) * 4, what + " attributes");
            for (uint32_t k = 0; k < n; ++k) {
                s.attributes.push_back(Str(p + 44 + 4ull * k, what + " attribute"));
                Out(2) << "attribute " << k << " " << Quote(s.attributes.back()) << "\n";
            }
            if (s.extended) {
                // The attributes are of variable number, so the place of the extended part follows
                // from them: with 3 attributes it is 44 + 12 = 56 bytes into the record.
                uint64_t at = p + 44 + 4ull * n;
                s.version = U32(at);
                // The version decides how many {offset, size} pairs follow it: none for 0, four
                // for 1, six from 2 up. Program k has its pair at at + 4 + 8 * k, so program 2 has
                // it at at + 20.
                size_t programs = s.version >= 2 ? 6 : s.version > 0 ? 4 : 0;
                Out(2) << "version " << s.version << "\n";
                for (size_t k = 0; k < programs; ++k) {
                    uint32_t off = U32(at + 4 + 8 * k), size = U32(at + 8 + 8 * k);
                    // An offset of 0 marks a program that is not there, and its slot stays unset.
                    if (off == 0) continue;
                    Need(off, size, what + " precompiled program " + std::to_string(k));
                    s.programs[k] = std::vector<uint8_t>(m_data + off, m_data + off + size);
                    Out(2) << "program " << k << " at " << Hex(off) << " " << size << " bytes\n";
                }
            } else {
                s.version = 2;  // the description's default: nothing stored
            }
            shaders[i] = std::move(s);
        }
    }

    void FontChunk(uint32_t b, uint64_t end) {
        auto& fonts = m_result.game.fonts;
        // The last 512 bytes are the character map, and the font table needs at least its 4-byte
        // count in front of it: 516.
        if (end - b < 516) throw FormatError("the chunk is too small for its character map");
        // The limit is moved 512 bytes forward so that the font table cannot run into the
        // character map.
        std::vector<uint32_t> offs = Table(b, end - 512, "font table");
        fonts.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "font " << i << " (none)\n";
                continue;
            }
            std::string what = "font " + std::to_string(i);
            uint32_t p = Record(offs[i], 44, what);
            Font f;
            f.name = Str(p, what + " name");
            f.family = Str(p + 4, what + " family");
            f.size = I32(p + 8);
            f.bold = Bool(p + 12);
            f.italic = Bool(p + 16);
            // Three fields share this word: the low 16 bits, then 8 bits, then 8 bits that are
            // stored one too high. 0x02010020 gives first character 0x20, charset 1 and anti-alias
            // 2 - 1 = 1; a stored 0 gives -1.
            uint32_t packed = U32(p + 20);
            f.firstChar = uint16_t(packed);
            f.charset = uint8_t(packed >> 16);
            f.antiAlias = int32_t(packed >> 24) - 1;
            f.lastChar = U32(p + 24);
            uint32_t item = U32(p + 28);
            f.scaleX = F32(p + 32);
            f.scaleY = F32(p + 36);
            std::vector<uint32_t> glyphs = List(p + 40, what + " glyph table");
            Out(1) << "font " << i << " at " << Hex(p) << " " << Quote(f.name) << " family " << Quote(f.family) << " size "
                   << f.size << (f.bold ? " bold" : "") << (f.italic ? " italic" : "") << " chars " << f.firstChar << ".."
                   << f.lastChar << " charset " << int(f.charset) << " anti-alias " << f.antiAlias << " scale "
                   << Float(f.scaleX) << "," << Float(f.scaleY) << " entry " << Hex(item) << " glyphs " << glyphs.size()
                   << "\n";
            for (size_t g = 0; g < glyphs.size(); ++g) {
                std::string gw = what + " glyph " + std::to_string(g);
                uint32_t gp = Record(glyphs[g], 16, gw);
                Glyph gl;
                gl.character = U16(gp);
                gl.x = I16(gp + 2);
                gl.y = I16(gp + 4);
                gl.width = I16(gp + 6);
                gl.height = I16(gp + 8);
                gl.advance = I16(gp + 10);
                gl.offset = I16(gp + 12);
                uint16_t k = U16(gp + 14);
                // A kerning pair takes 4 bytes, a character and a signed amount, and the pairs
                // stand directly behind the 16-byte glyph.
                Need(gp + 16, 4ull * k, gw + " kerning");
                for (uint16_t j = 0; j < k; ++j) gl.kerning.push_back({U16(gp + 16 + 4ull * j), I16(gp + 18 + 4ull * j)});
                Out(2) << "glyph " << gl.character << " at " << Hex(gp) << " rect " << gl.x << "," << gl.y << " "
                       << gl.width << "x" << gl.height << " advance " << gl.advance << " offset " << gl.offset
                       << " kerning " << k << "\n";
                f.glyphs.push_back(std::move(gl));
            }
            // As with backgrounds, the image is marked as present here and its pixels are filled
            // in after the walk.
            if (item != 0) {
                f.image = Image{};
                m_imageRefs.push_back({ImageRef::FontImage, i, 0, item, what});
            }
            fonts[i] = std::move(f);
        }
        // 256 entries of 2 bytes, located from the end of the chunk and not from the last font.
        // They are read after the fonts, so a font that throws leaves the model's map untouched.
        for (int c = 0; c < 256; ++c) m_result.game.fontCharMap[c] = U16(end - 512 + 2ull * c);
        Out(1) << "character map at " << Hex(end - 512) << "\n";
    }

    // An action list {count, offsets}; answers the code id of the first action (-1 without actions).
    int32_t Actions(uint64_t at, const std::string& what) {
        std::vector<uint32_t> actions = List(at, what + " action list");
        if (actions.empty()) return -1;
        // More than one action is a note and not an error, since the record can still be read; it
        // merely says what the model leaves out.
        if (actions.size() > 1) m_result.notes.push_back(m_context + what + " has " + std::to_string(actions.size()) +
                                                         " actions; only the first one's code is used");
        // An action record has 56 bytes, of which only the code id at offset 32 is taken.
        return I32(Record(actions[0], 56, what + " action") + 32);
    }

    void Tmln(uint32_t b, uint64_t end) {
        auto& tls = m_result.game.timelines;
        std::vector<uint32_t> offs = Table(b, end, "timeline table");
        tls.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "timeline " << i << " (none)\n";
                continue;
            }
            std::string what = "timeline " + std::to_string(i);
            uint32_t p = Record(offs[i], 8, what);
            Timeline t;
            t.name = Str(p, what + " name");
            uint32_t n = U32(p + 4);
            Need(p + 8, uint64_t(n) * 8, what + " moments");
            Out(1) << "timeline " << i << " at " << Hex(p) << " " << Quote(t.name) << " moments " << n << "\n";
            for (uint32_t k = 0; k < n; ++k) {
                Moment m;
                m.time = I32(p + 8 + 8ull * k);
                // A moment holds an offset to its action list, hence the Record call around it. In
                // an object event the list stands inside the entry itself.
                m.codeId = Actions(Record(U32(p + 12 + 8ull * k), 4, what + " moment"), what + " moment " + std::to_string(k));
                Out(2) << "moment " << m.time << " code " << m.codeId << "\n";
                t.moments.push_back(m);
            }
            tls[i] = std::move(t);
        }
    }

    void Objt(uint32_t b, uint64_t end) {
        auto& objects = m_result.game.objects;
        uint8_t version = m_result.game.header.formatVersion;
        std::vector<uint32_t> offs = Table(b, end, "object table");
        objects.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "object " << i << " (none)\n";
                continue;
            }
            std::string what = "object " + std::to_string(i);
            uint32_t p = Record(offs[i], 32, what);
            Object o;
            o.name = Str(p, what + " name");
            o.sprite = I32(p + 4);
            o.visible = Bool(p + 8);
            o.solid = Bool(p + 12);
            o.depth = I32(p + 16);
            o.persistent = Bool(p + 20);
            o.parent = I32(p + 24);
            o.mask = I32(p + 28);
            uint64_t at = p + 32;
            // The physics part grew with the format: up to 5 there is none, from 6 there are 36
            // bytes, and from 9 another 12. `at` moves along, so the event table is found in each
            // case.
            if (version > 5) {
                o.usesPhysics = Bool(at);
                o.sensor = Bool(at + 4);
                o.collisionShape = I32(at + 8);
                o.density = F32(at + 12);
                o.restitution = F32(at + 16);
                o.collisionGroup = I32(at + 20);
                o.linearDamping = F32(at + 24);
                o.angularDamping = F32(at + 28);
                // The point count is the last of the 36 bytes, but from format 9 three more fields
                // stand between it and the points, so it is kept until `at` has passed them.
                uint32_t points = U32(at + 32);
                at += 36;
                if (version >= 9) {
                    o.friction = F32(at);
                    o.awake = Bool(at + 4);
                    o.kinematic = Bool(at + 8);
                    at += 12;
                }
                Need(at, uint64_t(points) * 8, what + " physics points");
                for (uint32_t k = 0; k < points; ++k) o.points.push_back({F32(at + 8ull * k), F32(at + 8ull * k + 4)});
                at += 8ull * points;
            }
            Out(1) << "object " << i << " at " << Hex(p) << " " << Quote(o.name) << " sprite " << o.sprite << " mask "
                   << o.mask << " parent " << o.parent << " depth " << o.depth << " visible " << o.visible << " solid "
                   << o.solid << " persistent " << o.persistent << "\n";
            if (o.usesPhysics)
                Out(2) << "physics shape " << o.collisionShape << " density " << Float(o.density) << " points "
                       << o.points.size() << "\n";
            // `at` now stands behind whatever physics part this format has, and the event table
            // begins there, inside the object's record.
            std::vector<uint32_t> lists = List(at, what + " event table");
            for (size_t t = 0; t < lists.size(); ++t) {
                std::string tw = what + " event type " + std::to_string(t);
                // The place in the outer table is the event type, so a type without events still
                // needs a list with count 0; an offset of 0 throws in Record.
                std::vector<uint32_t> entries = List(Record(lists[t], 4, tw), tw);
                for (size_t e = 0; e < entries.size(); ++e) {
                    uint32_t ep = Record(entries[e], 8, tw + " entry");
                    ObjectEvent ev;
                    ev.number = I32(ep);
                    ev.codeId = Actions(ep + 4, tw + " number " + std::to_string(ev.number));
                    Out(2) << "event " << t << ":" << ev.number << " code " << ev.codeId << "\n";
                    // Types beyond the model's array are parsed and listed but not stored. The
                    // note below tells when an object has more or fewer types than the array.
                    if (t < size_t(kEventTypeCount)) o.events[t].push_back(ev);
                }
            }
            // Only a note, because the events that were read are usable either way.
            if (lists.size() != size_t(kEventTypeCount))
                m_result.notes.push_back(m_context + what + " lists " + std::to_string(lists.size()) + " event types");
            objects[i] = std::move(o);
        }
    }

    template <typename F>
    void Elements(uint32_t listOffset, uint32_t elementSize, const std::string& what, F readOne) {
        // Follows two steps: listOffset leads to a {count, offsets} table, and each of its offsets
        // to a record of at least elementSize bytes. Neither may be 0, so an empty list is a table
        // with count 0. readOne gets the element's number and an offset that has been checked for
        // that size.
        std::vector<uint32_t> offs = List(Record(listOffset, 4, what), what);
        for (size_t k = 0; k < offs.size(); ++k) readOne(k, Record(offs[k], elementSize, what + " " + std::to_string(k)));
    }

    RoomTile Tile(uint32_t e) {
        // The braces fill RoomTile by position, so its members must keep this order: nine signed
        // words, two floats and an unsigned word, 48 bytes in all. Rooms and layers of type 3
        // share this record.
        return RoomTile{I32(e), I32(e + 4), I32(e + 8), I32(e + 12), I32(e + 16), I32(e + 20), I32(e + 24),
                        I32(e + 28), I32(e + 32), F32(e + 36), F32(e + 40), U32(e + 44)};
    }

    // The caller has made sure of the 36 bytes that the layer types have in common. What stands
    // from e + 36 on depends on the type and is checked as it is read.
    RoomLayer Layer(uint32_t e, const std::string& what) {
        RoomLayer l;
        l.name = Str(e, what + " name");
        l.id = I32(e + 4);
        l.type = I32(e + 8);
        l.depth = I32(e + 12);
        l.x = F32(e + 16);
        l.y = F32(e + 20);
        l.hspeed = F32(e + 24);
        l.vspeed = F32(e + 28);
        l.visible = Bool(e + 32);
        Out(2) << "layer " << l.id << " " << Quote(l.name) << " type " << l.type << " depth " << l.depth << "\n";
        switch (l.type) {
            case 1:
                l.backgroundVisible = Bool(e + 36);
                l.foreground = Bool(e + 40);
                l.sprite = I32(e + 44);
                l.tileH = Bool(e + 48);
                l.tileV = Bool(e + 52);
                l.stretch = Bool(e + 56);
                l.colour = U32(e + 60);
                l.firstFrame = F32(e + 64);
                l.animationSpeed = F32(e + 68);
                Out(3) << "background sprite " << l.sprite << " colour " << Hex(l.colour) << "\n";
                break;
            case 2: {
                int32_t n = I32(e + 36);
                // Refused while still signed; widened to an unsigned number, a negative count
                // would become enormous.
                if (n < 0) throw FormatError(what + ": instance count " + std::to_string(n));
                Need(e + 40, uint64_t(n) * 4, what + " instance ids");
                for (int32_t k = 0; k < n; ++k) l.instances.push_back(I32(e + 40 + 4ull * k));
                Out(3) << n << " instances\n";
                break;
            }
            case 3:
                // Type 3 holds two offsets to lists, one of tiles and one of sprites, and not the
                // lists themselves.
                Elements(U32(e + 36), 48, what + " tile", [&](size_t, uint32_t t) { l.tiles.push_back(Tile(t)); });
                Elements(U32(e + 40), 40, what + " sprite", [&](size_t k, uint32_t sp) {
                    l.sprites.push_back({Str(sp, what + " sprite " + std::to_string(k) + " name"), I32(sp + 4), I32(sp + 8),
                                         I32(sp + 12), F32(sp + 16), F32(sp + 20), U32(sp + 24), F32(sp + 28),
                                         F32(sp + 32), F32(sp + 36)});
                });
                Out(3) << l.tiles.size() << " tiles, " << l.sprites.size() << " sprites\n";
                break;
            case 4: {
                l.tileSet = I32(e + 36);
                l.widthCells = I32(e + 40);
                l.heightCells = I32(e + 44);
                if (l.widthCells < 0 || l.heightCells < 0) throw FormatError(what + ": negative cell counts");
                // With negatives refused both factors are below 2^31, so the product, and also its
                // size at 4 bytes per cell, fits in 64 bits. Words then checks that size against
                // the file before it allocates.
                uint64_t cells = uint64_t(l.widthCells) * uint64_t(l.heightCells);
                uint64_t at = e + 48ull;
                l.tileWords = Words<uint32_t>(at, cells, what + " tile words");
                Out(3) << "tile set " << l.tileSet << " " << l.widthCells << "x" << l.heightCells << " cells\n";
                break;
            }
            default:
                // Nothing is known about what follows the common part of such a layer, so the
                // chunk ends here; the room being read is not stored, while earlier rooms are
                // kept.
                throw FormatError(what + ": unknown layer type " + std::to_string(l.type));
        }
        return l;
    }

    void RoomChunk(uint32_t b, uint64_t end) {
        auto& rooms = m_result.game.rooms;
        std::vector<uint32_t> offs = Table(b, end, "room table");
        rooms.assign(offs.size(), std::nullopt);
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "room " << i << " (none)\n";
                continue;
            }
            std::string what = "room " + std::to_string(i);
            // 88 bytes are what rooms of each format number have. The layer list's offset lies
            // behind them and is checked separately below.
            uint32_t p = Record(offs[i], 88, what);
            Room r;
            r.name = Str(p, what + " name");
            r.caption = Str(p + 4, what + " caption");
            r.width = U32(p + 8);
            r.height = U32(p + 12);
            r.speed = U32(p + 16);
            r.persistent = Bool(p + 20);
            r.colour = U32(p + 24);
            r.showColour = Bool(p + 28);
            r.creationCode = I32(p + 32);
            r.flags = U16(p + 36);
            r.formatNumber = I16(p + 38);
            r.physics = Bool(p + 56);
            for (int k = 0; k < 4; ++k) r.unused[k] = U32(p + 60 + 4 * k);
            r.gravityX = F32(p + 76);
            r.gravityY = F32(p + 80);
            r.physicsScale = F32(p + 84);
            Out(1) << "room " << i << " at " << Hex(p) << " " << Quote(r.name) << " caption " << Quote(r.caption) << " "
                   << r.width << "x" << r.height << " speed " << r.speed << " persistent " << r.persistent << " colour "
                   << Hex(r.colour) << " show " << r.showColour << " code " << r.creationCode << " flags "
                   << Hex(r.flags) << " format " << r.formatNumber << " physics " << r.physics << "\n";
            // The model has room for 8 of each. The callbacks store the first 8 but go on
            // counting, so that a room with 7 or 9 is reported with its real number.
            size_t bgCount = 0, viewCount = 0;
            Elements(U32(p + 40), 40, what + " background", [&](size_t k, uint32_t e) {
                bgCount = k + 1;
                if (k >= 8) return;
                RoomBackground& bg = r.backgrounds[k];
                bg.visible = Bool(e);
                bg.foreground = Bool(e + 4);
                bg.index = I32(e + 8);
                bg.x = I32(e + 12);
                bg.y = I32(e + 16);
                bg.tileH = Bool(e + 20);
                bg.tileV = Bool(e + 24);
                bg.hspeed = I32(e + 28);
                bg.vspeed = I32(e + 32);
                bg.stretch = Bool(e + 36);
                if (bg.visible || bg.index >= 0)
                    Out(2) << "background " << k << " index " << bg.index << " at " << bg.x << "," << bg.y
                           << (bg.visible ? " visible" : "") << (bg.foreground ? " foreground" : "")
                           << (bg.stretch ? " stretch" : "") << "\n";
            });
            Elements(U32(p + 44), 56, what + " view", [&](size_t k, uint32_t e) {
                viewCount = k + 1;
                if (k >= 8) return;
                RoomView& v = r.views[k];
                v.visible = Bool(e);
                // The pointers give the file order of the 13 words behind the visible flag:
                // `follow` is number 12, so it is read at e + 4 + 48 = e + 52, the last word of
                // the 56-byte record. Changing their order changes which value goes where.
                int32_t* fields[] = {&v.viewX, &v.viewY, &v.viewWidth, &v.viewHeight, &v.portX, &v.portY, &v.portWidth,
                                     &v.portHeight, &v.borderH, &v.borderV, &v.speedH, &v.speedV, &v.follow};
                for (int f = 0; f < 13; ++f) *fields[f] = I32(e + 4 + 4ull * f);
                if (v.visible)
                    Out(2) << "view " << k << " " << v.viewX << "," << v.viewY << " " << v.viewWidth << "x" << v.viewHeight
                           << " port " << v.portX << "," << v.portY << " " << v.portWidth << "x" << v.portHeight
                           << " follow " << v.follow << "\n";
            });
            // Reported as an error, but the room is read on and kept, with defaults in the places
            // that were not filled.
            if (bgCount != 8 || viewCount != 8)
                Error(what + ": " + std::to_string(bgCount) + " backgrounds and " + std::to_string(viewCount) +
                      " views where a room has 8 of each");
            Elements(U32(p + 48), 36, what + " instance", [&](size_t, uint32_t e) {
                // Filled by position like the tiles: five signed words, two floats, an unsigned
                // word and a float make the 36 bytes asked for above.
                RoomInstance in{I32(e), I32(e + 4), I32(e + 8), I32(e + 12), I32(e + 16),
                                F32(e + 20), F32(e + 24), U32(e + 28), F32(e + 32)};
                Out(2) << "instance " << in.id << " object " << in.object << " at " << in.x << "," << in.y << " code "
                       << in.creationCode << " scale " << Float(in.scaleX) << "," << Float(in.scaleY) << " colour "
                       << Hex(in.colour) << " rotation " << Float(in.rotation) << "\n";
                r.instances.push_back(in);
            });
            Elements(U32(p + 52), 48, what + " tile", [&](size_t, uint32_t e) {
                RoomTile t = Tile(e);
                Out(2) << "tile " << t.id << " background " << t.background << " at " << t.x << "," << t.y << " source "
                       << t.left << "," << t.top << " " << t.width << "x" << t.height << " depth " << t.depth << "\n";
                r.tiles.push_back(t);
            });
            if (r.formatNumber >= 2) {
                // The field at p + 88 exists only from format number 2 on, so the record is
                // checked again, now for 92 bytes, before it is read.
                Elements(U32(Record(p, 92, what) + 88), 36, what + " layer",
                         [&](size_t k, uint32_t e) { r.layers.push_back(Layer(e, what + " layer " + std::to_string(k))); });
            }
            rooms[i] = std::move(r);
        }
    }

    void Tpag(uint32_t b, uint64_t end) {
        std::vector<uint32_t> offs = Table(b, end, "texture-page entry table");
        for (size_t i = 0; i < offs.size(); ++i) {
            if (offs[i] == 0) {
                Out(1) << "entry " << i << " (none)\n";
                continue;
            }
            // An entry that throws ends the rest of this list, but images are not lost by that:
            // Crop reads the entry it needs again, by file offset.
            TexturePageItem it = Item(offs[i], "texture-page entry " + std::to_string(i));
            Out(1) << "entry " << i << " at " << Hex(offs[i]) << " page " << it.page << " source " << it.sourceX << ","
                   << it.sourceY << " " << it.sourceWidth << "x" << it.sourceHeight << " target " << it.targetX << ","
                   << it.targetY << " " << it.targetWidth << "x" << it.targetHeight << " of " << it.boundingWidth << "x"
                   << it.boundingHeight << "\n";
            // Gaps add nothing here, so a position in this list may differ from the number in the
            // file's table.
            m_result.items.push_back(it);
        }
    }
    TexturePageItem Item(uint32_t offset, const std::string& what) {
        // Ten 16-bit fields and the 16-bit page number make 22 bytes.
        uint32_t p = Record(offset, 22, what);
        TexturePageItem it;
        uint16_t* fields[] = {&it.sourceX, &it.sourceY, &it.sourceWidth, &it.sourceHeight, &it.targetX,
                              &it.targetY, &it.targetWidth, &it.targetHeight, &it.boundingWidth, &it.boundingHeight};
        for (int f = 0; f < 10; ++f) *fields[f] = U16(p + 2ull * f);
        // The page is signed, unlike the other fields, so an entry can hold a negative number;
        // Crop refuses those as naming no page.
        it.page = I16(p + 20);
        return it;
    }

    void Txtr(uint32_t b, uint64_t end) {
        std::vector<uint32_t> offs = Table(b, end, "texture table");
        // Pages and flags are sized together and up front. A page that cannot be decoded keeps its
        // slot as an empty image with a false flag, so the numbers of later pages do not shift and
        // Crop can tell that the page is missing.
        m_result.pages.assign(offs.size(), Image{});
        m_pageOk.assign(offs.size(), false);
        for (size_t i = 0; i < offs.size(); ++i) {
            std::string what = "texture " + std::to_string(i);
            uint32_t p = Record(offs[i], 8, what);
            uint32_t flags = U32(p), data = U32(p + 4);
            // No length is stored for the image data; the decoders get everything up to the end of
            // the chunk, so the data has to begin inside it.
            if (data < b || data >= end) {
                Error(what + ": image data offset " + Hex(data) + " lies outside the chunk");
                continue;
            }
            std::string err;
            Image& img = m_result.pages[i];
            const char* format = "PNG";
            bool ok;
            // Four bytes "RAW " select the raw decoder, and anything else is tried as a PNG. The
            // length test comes first, because fewer than 4 bytes may be left in the chunk.
            if (end - data >= 4 && std::memcmp(m_data + data, "RAW ", 4) == 0) {
                uint32_t kind = 0;
                ok = DecodeRaw(m_data + data, size_t(end - data), img, kind, err);
                format = kind == 0 ? "RAW 32-bit" : "RAW 16-bit";
                // The model has one format for the whole set of pages, so the last page that
                // decodes decides it.
                if (ok) m_result.game.pageFormat = kind == 0 ? PageFormat::Raw32 : PageFormat::Raw16;
            } else {
                ok = DecodePng(m_data + data, size_t(end - data), img, err);
                if (ok) m_result.game.pageFormat = PageFormat::Png;
            }
            if (!ok) {
                // A page that fails does not throw, so the pages behind it are still decoded.
                Error(what + " at " + Hex(data) + ": " + err);
                continue;
            }
            m_pageOk[i] = true;
            Out(1) << "texture " << i << " at " << Hex(p) << " flags " << flags << " " << format << " " << img.width << "x"
                   << img.height << " data at " << Hex(data) << "\n";
        }
    }

    void Strg(uint32_t b, uint64_t end) {
        std::vector<uint32_t> offs = Table(b, end, "string table");
        auto& strings = m_result.game.strings;
        strings.clear();
        for (size_t i = 0; i < offs.size(); ++i) {
            std::string s;
            if (offs[i] != 0) {
                Record(offs[i], 4, "string " + std::to_string(i));
                // This table points at the length word, while StringAt expects the first byte of
                // the text, 4 further on; the Record call has made sure of those 4 bytes.
                StringAt(offs[i] + 4, s, "string " + std::to_string(i));
            }
            Out(1) << "string " << i << " at " << Hex(offs[i]) << " " << Quote(s) << "\n";
            // A gap or a bad string is added as an empty text, so the strings behind it keep their
            // numbers.
            strings.push_back(std::move(s));
        }
    }

    // One switch for several differences: the size of a code record, the heads of VARI and FUNC,
    // the length of a variable entry and the mask of its reference chain. They belong together and
    // should change together.
    bool NewerBytecode() const { return m_result.game.header.formatVersion > 14; }

    void Code(uint32_t b, uint64_t end) {
        std::vector<uint32_t> offs = Table(b, end, "code table");
        auto& code = m_result.game.bytecode.code;
        code.clear();
        m_codeSpans.clear();
        for (size_t i = 0; i < offs.size(); ++i) {
            std::string what = "code " + std::to_string(i);
            uint32_t p = Record(offs[i], NewerBytecode() ? 20 : 8, what);
            CodeEntry c;
            c.name = Str(p, what + " name");
            uint32_t length = U32(p + 4);
            // In the older form the bytecode stands directly behind the name and the length; the
            // newer form replaces this position below.
            uint64_t start = p + 8;
            if (NewerBytecode()) {
                c.locals = U16(p + 8);
                c.arguments = U16(p + 10);
                // The stored distance counts from the field that holds it, at p + 12, and may be
                // negative: with p = 1000 and a stored -200 the bytecode begins at 812. A sum that
                // falls before the file becomes a huge unsigned number, which Need refuses.
                start = int64_t(p) + 12 + I32(p + 12);
                c.extra = U32(p + 16);
            }
            Need(start, length, what + " bytecode");
            Copying(length, what + " bytecode");
            c.bytecode.assign(m_data + start, m_data + start + length);
            // One span per code entry and in the same order, so an index into the spans is also an
            // index into `code`. Chain depends on that.
            m_codeSpans.push_back({start, length});
            Out(1) << "code " << i << " at " << Hex(p) << " " << Quote(c.name) << " bytecode at " << Hex(start) << " "
                   << length << " bytes\n";
            code.push_back(std::move(c));
        }
        // Has to run after the last span is recorded, because CodeEntryAt searches this index and
        // not the spans themselves.
        IndexCodeSpans();
    }

    // The code entry a reference lies in is found through a segment tree over the
    // positions where an 8-byte reference may start, so each look-up costs
    // O(log entries) whatever the entries overlap: a container that lists one
    // record many times reads in time proportional to its size. Where entries
    // overlap, the last one listed holds the reference.
    void IndexCodeSpans() {
        m_spanStarts.clear();
        for (const auto& [start, length] : m_codeSpans) {
            // A reference takes 8 bytes, so an entry shorter than that can hold none and gets no
            // bounds.
            if (length < 8) continue;
            m_spanStarts.push_back(start);
            // One past the last position where 8 bytes still fit: an entry of 100 bytes at 1000
            // admits starts from 1000 to 1092, so the bound is 1093.
            m_spanStarts.push_back(start + length - 7);
        }
        std::sort(m_spanStarts.begin(), m_spanStarts.end());
        // The sorted, distinct bounds cut the file into stretches inside which the set of covering
        // entries does not change. Each stretch between two neighbouring bounds becomes one leaf
        // of the tree, hence one leaf fewer than bounds.
        m_spanStarts.erase(std::unique(m_spanStarts.begin(), m_spanStarts.end()), m_spanStarts.end());
        const size_t n = m_spanStarts.empty() ? 0 : m_spanStarts.size() - 1;
        // The leaves are nodes n to 2n - 1, the parent of node i is i / 2, and node 0 is not used.
        // -1 means that no entry covers the node.
        m_spanTree.assign(2 * n, -1);
        for (size_t c = 0; c < m_codeSpans.size(); ++c) {
            const auto& [start, length] = m_codeSpans[c];
            if (length < 8) continue;
            // The bounds of the entry were put into the list above, so both searches hit them
            // exactly and give its range of leaves [l, r).
            size_t l = size_t(std::lower_bound(m_spanStarts.begin(), m_spanStarts.end(), start) - m_spanStarts.begin());
            size_t r = size_t(std::lower_bound(m_spanStarts.begin(), m_spanStarts.end(), start + length - 7) -
                              m_spanStarts.begin());
            // Marks the range with few nodes by climbing from both ends. An odd l is a right child
            // whose parent reaches too far left, so it is marked itself; the same goes for the
            // node before an odd r. Marks are not passed down to the leaves, so a look-up has to
            // collect them on its way up.
            for (l += n, r += n; l < r; l >>= 1, r >>= 1) {
                // Taking the maximum lets the entry listed later win where entries overlap.
                if (l & 1) m_spanTree[l] = std::max<int64_t>(m_spanTree[l], int64_t(c)), ++l;
                if (r & 1) --r, m_spanTree[r] = std::max<int64_t>(m_spanTree[r], int64_t(c));
            }
        }
    }

    // The last code entry whose bytes hold [at, at + 8), or the entry count when none does.
    size_t CodeEntryAt(uint64_t at) const {
        const size_t n = m_spanTree.size() / 2;
        // The stretch that holds `at` begins at the last bound not greater than it, the one just
        // before what upper_bound finds. With bounds 1000 and 1093, position 1092 gives stretch 0.
        auto above = std::upper_bound(m_spanStarts.begin(), m_spanStarts.end(), at);
        if (above == m_spanStarts.begin()) return m_codeSpans.size();
        const size_t i = size_t(above - m_spanStarts.begin()) - 1;
        // At or behind the last bound no reference can start: in the same example 1093 gives i =
        // 1, while there is only stretch 0.
        if (i >= n) return m_codeSpans.size();
        int64_t best = -1;
        // An entry that covers this leaf was marked on the leaf or on one of its ancestors, so the
        // largest mark on the way to the root is the answer. The shift reaches 0 after the root
        // and ends the loop.
        for (size_t p = i + n; p >= 1; p >>= 1) best = std::max(best, m_spanTree[p]);
        return best < 0 ? m_codeSpans.size() : size_t(best);
    }

    // Follows a reference chain; the chain words are cleared in the read bytecode (the writer owns them).
    std::vector<CodeReference> Chain(uint32_t count, uint32_t first, uint32_t chainMask, const std::string& what) {
        uint64_t codeBytes = 0;
        for (auto& span : m_codeSpans) codeBytes += span.second;
        // The loop below ends by count and not by an end mark in the chain, so the count is held
        // to what the code could contain at 8 bytes per reference.
        if (uint64_t(count) * 8 > codeBytes)
            throw FormatError(what + ": " + std::to_string(count) + " references do not fit in " +
                              std::to_string(codeBytes) + " bytes of code");
        std::vector<CodeReference> refs;
        uint64_t at = first;
        auto& code = m_result.game.bytecode.code;
        for (uint32_t k = 0; k < count; ++k) {
            size_t entry = CodeEntryAt(at);
            if (entry == m_codeSpans.size())
                throw FormatError(what + ": reference " + std::to_string(k) + " at " + Hex(at) + " is not inside any code");
            // Taken from the file and not from the model's copy, whose chain words are being
            // cleared, so clearing one link cannot change where another leads.
            uint32_t word = U32(at + 4);
            uint32_t inCode = uint32_t(at - m_codeSpans[entry].first);
            refs.push_back({uint32_t(entry), inCode});
            // Bits outside the mask are not part of the chain and have to survive: the top 4 bits
            // with 0x0FFFFFFF, the top 3 with 0x1FFFFFFF.
            uint32_t cleared = word & ~chainMask;
            // CodeEntryAt answered an entry with 8 bytes from inCode on, so the 4 bytes at inCode
            // + 4 are within the copied bytecode.
            std::memcpy(&code[entry].bytecode[inCode + 4], &cleared, 4);
            uint32_t low = word & chainMask;
            // The distance is signed and counts from this reference to the next. In a narrower
            // mask the highest mask bit is the sign: with 0x0FFFFFFF, the value 0x0FFFFFF0 has it
            // set and gives 0x0FFFFFF0 - 0x10000000 = -16. The full mask is just a 32-bit signed
            // number.
            int64_t distance = chainMask == 0xFFFFFFFFu ? int32_t(low)
                                                        : (low & ((chainMask >> 1) + 1)) ? int64_t(low) - (int64_t(chainMask) + 1)
                                                                                         : int64_t(low);
            // Also applied after the last reference, but the result is looked at only if another
            // turn follows, so the final chain word need not lead anywhere.
            at = uint64_t(int64_t(at) + distance);
        }
        return refs;
    }

    void Vari(uint32_t b, uint64_t end) {
        Bytecode& bc = m_result.game.bytecode;
        uint64_t at = b;
        uint32_t entrySize = 12;
        // The newer form starts with three counts, 12 bytes, and gives each variable a scope and a
        // number as well, which makes its entries 20 bytes long instead of 12.
        if (NewerBytecode()) {
            bc.globalCount = U32(b);
            bc.instanceCount = U32(b + 4);
            bc.localCount = U32(b + 8);
            at += 12;
            entrySize = 20;
            Out(1) << "globals " << bc.globalCount << " instance " << bc.instanceCount << " locals " << bc.localCount << "\n";
        }
        bc.variables.clear();
        // No number of entries is stored; they run to the end of the chunk, and a remainder
        // shorter than an entry is ignored.
        for (size_t i = 0; at + entrySize <= end; ++i, at += entrySize) {
            std::string what = "variable " + std::to_string(i);
            Variable v;
            v.name = Str(at, what + " name");
            // `f` stands on the reference count, followed by the first reference's position. In
            // the newer form scope and number come in between.
            uint64_t f = at + 4;
            if (NewerBytecode()) {
                v.scope = I32(at + 4);
                v.number = I32(at + 8);
                f = at + 12;
            }
            uint32_t count = U32(f), first = U32(f + 4);
            v.references = Chain(count, first, NewerBytecode() ? 0x0FFFFFFFu : 0x1FFFFFFFu, what);
            Out(1) << "variable " << i << " " << Quote(v.name) << " scope " << v.scope << " number " << v.number
                   << " references " << count << " from " << Hex(first) << "\n";
            bc.variables.push_back(std::move(v));
        }
    }

    void Func(uint32_t b, uint64_t end) {
        Bytecode& bc = m_result.game.bytecode;
        uint64_t at = b;
        // The older form has no count either: the chunk is filled with 12-byte entries. The newer
        // one has to store a count, because the tables of locals follow in the same chunk.
        uint64_t count = (end - b) / 12;
        if (NewerBytecode()) {
            count = U32(b);
            at += 4;
            Need(at, count * 12, "function entries");
        }
        bc.functions.clear();
        for (uint64_t i = 0; i < count; ++i, at += 12) {
            std::string what = "function " + std::to_string(i);
            Function f;
            f.name = Str(at, what + " name");
            uint32_t refs = U32(at + 4), first = U32(at + 8);
            // Function links use the whole word, so the mask is full, and the word ends up as 0 in
            // the bytecode copy.
            f.references = Chain(refs, first, 0xFFFFFFFFu, what);
            Out(1) << "function " << i << " " << Quote(f.name) << " references " << refs << " from " << Hex(first) << "\n";
            bc.functions.push_back(std::move(f));
        }
        // Tables of locals exist only in the newer form, where `at` now stands behind the last
        // function entry.
        if (!NewerBytecode()) return;
        bc.locals.clear();
        uint32_t m = U32(at);
        at += 4;
        for (uint32_t k = 0; k < m; ++k) {
            std::string what = "locals of code " + std::to_string(k);
            CodeLocals c;
            uint32_t n = U32(at);
            c.codeName = Str(at + 4, what);
            at += 8;
            // A local is a number and a name reference, 8 bytes. Checking the group first refuses
            // an impossible count before names are read.
            Need(at, uint64_t(n) * 8, what);
            for (uint32_t j = 0; j < n; ++j, at += 8) c.locals.push_back({U32(at), Str(at + 4, what)});
            Out(1) << "locals of " << Quote(c.codeName) << ": " << n << "\n";
            bc.locals.push_back(std::move(c));
        }
    }

    // ---- images from texture pages ----
    bool Crop(uint32_t itemOffset, Image& out, const std::string& what) {
        // The entry is read from the file at the offset the record gave, so cutting works without
        // the entry list from TPAG.
        TexturePageItem it = Item(itemOffset, what + " texture-page entry");
        if (it.page < 0 || size_t(it.page) >= m_result.pages.size()) {
            Error(what + ": texture-page entry at " + Hex(itemOffset) + " names page " + std::to_string(it.page) +
                  " of " + std::to_string(m_result.pages.size()));
            return false;
        }
        if (!m_pageOk[size_t(it.page)]) return false;  // already reported
        // The fields are 16 bits wide, so an entry could ask for 65535 x 65535 pixels, more than
        // 17 GB at 4 bytes each. The cap comes before the allocation.
        if (uint64_t(it.boundingWidth) * it.boundingHeight > kMaxImagePixels) {
            Error(what + ": texture-page entry at " + Hex(itemOffset) + " gives an image too large to be real");
            return false;
        }
        const Image& page = m_result.pages[size_t(it.page)];
        // Both tests use the source size, since the pixels are copied one to one; the entry's
        // target size plays no part. These tests are what the row copies below rely on.
        if (it.sourceX + it.sourceWidth > page.width || it.sourceY + it.sourceHeight > page.height ||
            it.targetX + it.sourceWidth > it.boundingWidth || it.targetY + it.sourceHeight > it.boundingHeight) {
            Error(what + ": texture-page entry at " + Hex(itemOffset) + " reaches outside its page or image");
            return false;
        }
        out.width = it.boundingWidth;
        out.height = it.boundingHeight;
        // The image starts as transparent black and the stored part is laid in at the target
        // position, which brings back margins that were trimmed: a 40x40 part at 8,8 in a 56x56
        // image gets a clear border of 8 pixels on each side.
        out.rgba.assign(size_t(out.width) * out.height * 4, 0);
        // A width of 0 is kept out of the loop, because the start index of a row could then lie
        // one past the last pixel.
        for (int y = 0; y < it.sourceHeight && it.sourceWidth > 0; ++y)
            std::memcpy(&out.rgba[(size_t(it.targetY + y) * out.width + it.targetX) * 4],
                        &page.rgba[(size_t(it.sourceY + y) * page.width + it.sourceX) * 4], size_t(it.sourceWidth) * 4);
        return true;
    }

    void ResolveImages() {
        m_context = "images: ";
        // The images get a work budget of their own, apart from what the last chunk used up.
        m_work = 0;
        GameData& g = m_result.game;
        for (const ImageRef& r : m_imageRefs) {
            // Looked up by index, with each step tested: a record that threw after queueing its
            // images was not stored, so its slot may be empty. The lists no longer grow at this
            // point, so the pointer stays valid.
            Image* target = nullptr;
            if (r.kind == ImageRef::SpriteFrame) {
                if (r.index < g.sprites.size() && g.sprites[r.index] && r.frame < g.sprites[r.index]->frames.size())
                    target = &g.sprites[r.index]->frames[r.frame];
            } else if (r.kind == ImageRef::BackgroundImage) {
                if (r.index < g.backgrounds.size() && g.backgrounds[r.index] && g.backgrounds[r.index]->image)
                    target = &*g.backgrounds[r.index]->image;
            } else if (r.index < g.fonts.size() && g.fonts[r.index] && g.fonts[r.index]->image) {
                target = &*g.fonts[r.index]->image;
            }
            if (!target) continue;  // its record was abandoned, which is reported already
            // Caught per image, so a bad entry costs just its own image, which stays empty, and
            // the others are still cut out.
            try {
                Crop(r.itemOffset, *target, r.what);
            } catch (const FormatError& e) {
                Error(e.what());
            }
        }
        m_context.clear();
    }

    static constexpr uint64_t kWorkLimit = 5'000'000;  // reads per chunk
    static constexpr uint64_t kCopyBase = 1u << 20;  // bytes copied into the model, at most this
    static constexpr uint64_t kCopyFactor = 16;       // plus this many times the file
    // Borrowed from the caller of ReadContainer.
    const uint8_t* m_data;
    size_t m_size;
    // Null when no listing is wanted; Out tests for that.
    std::ostream* m_dump;
    ReadResult m_result;
    // Prefix for messages while a chunk or the images are being handled, empty in between.
    std::string m_context;
    uint64_t m_work = 0;
    uint64_t m_copied = 0;  // string and bytecode bytes copied so far (whole file)
    std::vector<ImageRef> m_imageRefs;
    // Parallel to the pages of the result: true once the page with that number has been decoded.
    std::vector<bool> m_pageOk;
    // Start in the file and length of each code entry, at the same index as in the model's code
    // list.
    std::vector<std::pair<uint64_t, uint32_t>> m_codeSpans;
    std::vector<uint64_t> m_spanStarts;  // sorted bounds of where references may start
    std::vector<int64_t> m_spanTree;     // per tree node, the last entry covering it
};

}  // namespace

// Finds a chunk by stepping over headers alone, without parsing contents. The first match wins,
// and the position in the answer is that of the header, so the body begins 8 bytes further on.
std::optional<ChunkInfo> FindChunk(const std::vector<uint8_t>& bytes, const std::string& tag) {
    // Steps over the FORM header without looking at it; on a file shorter than 16 bytes the loop
    // does not start.
    uint64_t pos = 8;
    while (pos + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, &bytes[pos + 4], 4);
        // A size that reaches past the end stops the search, so a chunk that is found lies wholly
        // inside the bytes.
        if (pos + 8 + size > bytes.size()) break;
        // min keeps memcmp from reading past a short tag. The length test behind it is still
        // needed, as "GE" would otherwise match GEN8.
        if (std::memcmp(&bytes[pos], tag.data(), std::min<size_t>(tag.size(), 4)) == 0 && tag.size() == 4)
            return ChunkInfo{tag, uint32_t(pos), size};
        pos += 8 + uint64_t(size);
    }
    return std::nullopt;
}

// Callers learn of damage from the errors in the result, next to whatever could be read. The data
// has to stay valid only during the call, since the model holds copies, and `dump` may be null.
ReadResult ReadContainer(const uint8_t* data, size_t size, std::ostream* dump) {
    return Reader(data, size, dump).Run();
}

}  // namespace gamedata
