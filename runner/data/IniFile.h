// An ini file held in memory: sections of keys with text values, loaded from
// a file (save area first, then program area) or from a text, changed in
// memory and written back whole into the save area. Parsed records are pushed
// at the head of their lists, so the last occurrence in the text wins a
// lookup and a file written back has its sections and keys in reverse order;
// a name given twice is written back once, with the record a lookup sees.
// Names are compared byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/TypedValue.h"

struct IniKey {
    IniKey* next;
    std::string key;
    std::string value;
};

struct IniSection {
    IniSection* next;
    IniKey* keys;
    std::string name;
};

class IniFile {
public:
    // Copies the name and loads and parses the file; with the log flag the
    // text goes to the debug console as "<name> file contents: <text>".
    IniFile(const char* name, bool log);
    // A reset file: no name, nothing loaded (fill it with LoadFromString).
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses a text into a file made without a name; such a file is never written.
    void LoadFromString(const char* text);
    // Loads the file when no text is loaded; false when it could not be read.
    bool Parse();

    IniSection* FindSection(const char* section) const;
    IniKey* FindKey(const char* section, const char* key) const;
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    // The stored text (valid until the key changes), or the default.
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    bool WriteKey(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // Writes the file into the save area when it changed and has a name, piece
    // by piece (no text of it is made).
    void Write();
    // Write, then the text form made in a string value: its size counted
    // first, and past the bound of a text the runtime error "<maker> :: ..."
    // and the empty text (the file is written whole either way).
    void FlushInto(TypedValue& result, const char* maker);
    // The same text as a new memory-manager block the caller frees.
    char* Flush();

    bool Changed() const { return changed; }
    // The named file is there but could not be read (past what the runner holds of a file, no
    // permission): the ini file is empty, and writing it back would put that in the file's place.
    bool Unreadable() const { return unreadable; }
    const char* Name() const { return hasName ? name.c_str() : nullptr; }

private:
    enum class KeyResult { None, Dropped, Read };
    bool LoadText();
    void SkipWhite();
    bool ParseSection();
    KeyResult ParseKey(std::string& key, std::string& value);
    void ParseText();
    void Clear();
    // The text form as pieces (views into the records), in order.
    std::vector<std::string_view> TextPieces() const;
    void WritePieces(const std::vector<std::string_view>& pieces);

    std::string name;
    bool hasName = false;
    IniSection* sections = nullptr;
    std::string text;
    bool loaded = false;
    size_t position = 0;
    int32_t lineCount = 0;
    bool changed = false;
    bool unreadable = false;
};

// The one ini file of the built-ins, or null.
extern IniFile* CurrentIniFile;

// The direct forms compiled game code calls. A file that is there but cannot be read is not
// opened (the current file stays none, so the built-ins that follow report they have no file):
// an empty ini file in its place would be written over it at the close.
void IniOpenDirect(const char* name);
double IniReadRealDirect(const char* section, const char* key, double defaultValue);
void IniWriteRealDirect(const char* section, const char* key, double value);
// Registers the ini built-ins (part of the "File.." group).
void InitIniFunctions();
// Frees the current file without writing it (the end of a run).
void Ini_CloseWithoutWriting();
