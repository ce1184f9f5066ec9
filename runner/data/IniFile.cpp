#include "data/IniFile.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/Common_Text.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Text_Make.h"
#include "data/File_Area.h"
#include "platform/system/Platform_Files.h"

namespace {

bool IsWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool Same(const std::string& a, const char* b) { return b && a == b; }

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* fileName, bool log) {
    if (fileName) {
        name = fileName;
        hasName = true;
    }
    if (log && hasName && LoadText()) dbg_csol->Output("%s file contents: %s\n", name.c_str(), text.c_str());
    Parse();
}

IniFile::~IniFile() { Clear(); }

void IniFile::Clear() {
    while (IniSection* s = sections) {
        sections = s->next;
        while (IniKey* k = s->keys) {
            s->keys = k->next;
            delete k;
        }
        delete s;
    }
}

void IniFile::LoadFromString(const char* source) {
    if (hasName) return;
    text = source ? source : "";
    loaded = true;
    ParseText();
}

bool IniFile::LoadText() {
    if (loaded) return true;
    if (!hasName) return false;
    int32_t size = 0;
    FileRead found = FileRead::Missing;
    uint8_t* block = FileArea_ReadFile(name.c_str(), &size, &found);
    unreadable = found == FileRead::Unreadable;
    if (!block) return false;
    text.assign(reinterpret_cast<const char*>(block), size_t(size));
    MemoryManager::Free(block);
    loaded = true;
    return true;
}

bool IniFile::Parse() {
    if (!LoadText()) return false;
    ParseText();
    return true;
}

void IniFile::SkipWhite() {
    while (position < text.size()) {
        const char c = text[position];
        if (IsWhite(c)) {
            if (c == '\n') ++lineCount;
            ++position;
        } else if (c == '#' || c == ';') {
            const size_t end = text.find('\n', position);
            if (end == std::string::npos) {
                position = text.size();
            } else {
                position = end + 1;
                ++lineCount;
            }
        } else {
            break;
        }
    }
}

bool IniFile::ParseSection() {
    // At '['.
    const size_t close = text.find(']', position + 1);
    if (close == std::string::npos) {
        position = text.size();
        return false;
    }
    auto* section = new IniSection{sections, nullptr, text.substr(position + 1, close - position - 1)};
    sections = section;
    position = close + 1;
    return true;
}

IniFile::KeyResult IniFile::ParseKey(std::string& key, std::string& value) {
    SkipWhite();
    if (position >= text.size() || text[position] == '[') return KeyResult::None;
    const size_t equals = text.find('=', position);
    if (equals == std::string::npos) {
        position = text.size();
        return KeyResult::None;
    }
    size_t keyEnd = equals;
    while (keyEnd > position && (IsWhite(text[keyEnd - 1]) || text[keyEnd - 1] == '#' || text[keyEnd - 1] == ';'))
        --keyEnd;
    key = text.substr(position, keyEnd - position);
    position = equals + 1;
    const int32_t linesBefore = lineCount;
    SkipWhite();
    if (lineCount != linesBefore) return KeyResult::Dropped;

    const size_t start = position;
    size_t end = start;
    bool closed = false;
    if (start < text.size() && (text[start] == '"' || text[start] == '\'')) {
        const char quote = text[start];
        end = start + 1;
        while (end < text.size() && text[end] != quote && text[end] != '\r' && text[end] != '\n') ++end;
        closed = end < text.size() && text[end] == quote;
        value = text.substr(start + 1, end - start - 1);
    } else {
        while (end < text.size() && text[end] != '#' && text[end] != ';' && text[end] != '\r' && text[end] != '\n')
            ++end;
        value = text.substr(start, end - start);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    position = end;
    if (closed) {
        const size_t lineEnd = text.find('\n', position);
        position = lineEnd == std::string::npos ? text.size() : lineEnd;
    }
    return KeyResult::Read;
}

void IniFile::ParseText() {
    position = 0;
    lineCount = 0;
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        position = 3;
    SkipWhite();
    const size_t open = text.find('[', position);
    if (open != std::string::npos) {
        position = open;
        if (ParseSection()) {
            std::string key, value;
            while (position < text.size()) {
                const KeyResult r = ParseKey(key, value);
                if (r == KeyResult::Read) {
                    sections->keys = new IniKey{sections->keys, key, value};
                } else if (r == KeyResult::None) {
                    if (position < text.size() && text[position] == '[') {
                        if (!ParseSection()) break;
                    } else {
                        break;
                    }
                }
            }
        }
    }
    text.clear();
    text.shrink_to_fit();
}

IniSection* IniFile::FindSection(const char* section) const {
    if (!section) return nullptr;
    for (IniSection* s = sections; s; s = s->next)
        if (Same(s->name, section)) return s;
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
    IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (IniKey* k = s->keys; k; k = k->next)
        if (Same(k->key, key)) return k;
    return nullptr;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k ? int32_t(std::atol(k->value.c_str())) : defaultValue;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k ? k->value.c_str() : defaultValue;
}

bool IniFile::WriteKey(const char* section, const char* key, const char* value) {
    changed = true;
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
            Write();
        return true;
    }
    if (!section || !key) return false;
    IniKey* k = FindKey(section, key);
    if (!k) {
        IniSection* s = FindSection(section);
        if (!s) s = sections = new IniSection{sections, nullptr, section};
        k = s->keys = new IniKey{s->keys, key, ""};
    }
    k->value = value ? value : "";
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (!s || !key) return false;
    for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
        if (Same((*link)->key, key)) {
            IniKey* k = *link;
            *link = k->next;
            delete k;
            changed = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section) {
    if (!section) return false;
    for (IniSection** link = &sections; *link; link = &(*link)->next) {
        if (Same((*link)->name, section)) {
            IniSection* s = *link;
            *link = s->next;
            while (IniKey* k = s->keys) {
                s->keys = k->next;
                delete k;
            }
            delete s;
            changed = true;
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> IniFile::TextPieces() const {
    // The text must read back to what lookups see now. Lookups take the first
    // section of a name from the head and the first key of a name in it, but
    // a read pushes each record at the head again, so a second copy written
    // after the first would hide it on the next read (a written key lost).
    // Each section name and each key of it is therefore written once, with
    // the record that lookups see.
    std::vector<std::string_view> pieces;
    std::unordered_set<std::string_view> sectionsWritten;
    for (IniSection* s = sections; s; s = s->next) {
        if (!sectionsWritten.insert(s->name).second) continue;
        pieces.insert(pieces.end(), {"[", s->name, "]\r\n"});
        std::unordered_set<std::string_view> keysWritten;
        for (IniKey* k = s->keys; k; k = k->next) {
            if (!keysWritten.insert(k->key).second) continue;
            // A quoted value ends at a quote or a line end when read: the
            // value is written up to there, so its rest cannot turn into
            // text of the next key.
            const std::string_view value(k->value);
            pieces.insert(pieces.end(), {k->key, "=\"", value.substr(0, value.find_first_of("\"\r\n")), "\"\r\n"});
        }
    }
    return pieces;
}

void IniFile::WritePieces(const std::vector<std::string_view>& pieces) {
    if (!changed || !hasName) return;
    // A failed write leaves the file as it was (the text goes to a temporary file that is renamed
    // over it; only where none can be made is the file written in place, its room set aside first)
    // and is said on the debug console, with what it left, so that lost settings do not pass
    // unnoticed. The pieces go to the file one by one:
    // the file is never made as one text, so a file larger than any text is written whole.
    size_t next = 0;
    int64_t length = 0;
    for (const std::string_view& piece : pieces) length += int64_t(piece.size());
    PlatformWriteOutcome outcome;
    const bool written = SaveFile_WritePieces(
        name.c_str(),
        [&](const void** piece, size_t* size) {
            while (next < pieces.size() && pieces[next].empty()) ++next;
            *piece = next < pieces.size() ? pieces[next].data() : nullptr;
            *size = next < pieces.size() ? pieces[next].size() : 0;
            ++next;
            return true;
        },
        length, &outcome);
    if (!written)
        dbg_csol->Output("Could not write the ini file %s: its changes are lost (%s)\n", name.c_str(),
                         SaveFile_FailureText(outcome).c_str());
    changed = false;
}

void IniFile::Write() { WritePieces(TextPieces()); }

void IniFile::FlushInto(TypedValue& result, const char* maker) {
    const std::vector<std::string_view> pieces = TextPieces();
    WritePieces(pieces);
    Text_MakeFromPieces(result, pieces.data(), pieces.size(), maker);
}

char* IniFile::Flush() {
    TypedValue text = TypedValue_Undefined();
    FlushInto(text, "ini_close");
    char* block = String_Copy(TypedValue_StringText(text) != nullptr ? TypedValue_StringText(text) : "");
    TypedValue_Free(text);
    return block;
}
