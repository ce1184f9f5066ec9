// The ini built-ins: one current ini file at a time.
#include <cstdio>
#include <cstdlib>

#include "core/Console.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "data/DS_Value.h"
#include "data/File_Builtins.h"
#include "data/IniFile.h"
#include "core/Error_Report.h"

// Keeps a single ini file open for the built-ins and for the direct forms that compiled code
// calls. Opening replaces the current file after closing it, and reads, writes and deletes then
// work on its records in memory. Changes to a named file normally reach the disk when it is closed
// or another is opened. A file opened from a string has no name, so closing it only yields its
// text.
IniFile* CurrentIniFile = nullptr;

namespace {

// The write and exists built-ins report this text too; only the two deletes use the other one.
constexpr const char* kReadError = "Trying to read from undefined INI file";
constexpr const char* kChangeError = "Trying to change undefined INI file";

// Writes (when changed) and frees the current file; with a result, its text
// form is made there first (the empty text when none was open).
void CloseCurrent(TypedValue* result = nullptr) {
    if (!CurrentIniFile) {
        if (result != nullptr) TypedValue_SetString(*result, "");
        return;
    }
    // Either branch must come before the delete, because the destructor frees the records without
    // writing them.
    if (result != nullptr)
        CurrentIniFile->FlushInto(*result, "ini_close");
    else
        CurrentIniFile->Write();
    delete CurrentIniFile;
    CurrentIniFile = nullptr;
}

// Callers check that a file is open first. "%f" keeps six decimals, so 2.5 is stored as "2.500000"
// and 0.0000001 as "0.000000".
void WriteReal(const char* section, const char* key, double value) {
    char text[256];
    std::snprintf(text, sizeof text, "%f", value);
    CurrentIniFile->WriteKey(section, key, text);
}

BUILTIN_DEFINITION(ini_open_from_string) {
    CloseCurrent();
    CurrentIniFile = new IniFile();
    CurrentIniFile->LoadFromString(FileBuiltin_Text(args, 0));
}

BUILTIN_DEFINITION(ini_open) { IniOpenDirect(FileBuiltin_Text(args, 0)); }

BUILTIN_DEFINITION(ini_close) { CloseCurrent(&result); }

BUILTIN_DEFINITION(ini_read_string) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        return;
    }
    // A key that is present with an empty value counts as found, so the default is used only when
    // the key or its section is missing.
    if (const IniKey* k = CurrentIniFile->FindKey(QBGetString(args, 0), QBGetString(args, 1))) {
        FileBuiltin_SetText(result, k->value.c_str());
        return;
    }
    FileBuiltin_SetOwnedText(result, TypedValue_ToNewText(args[2]));
}

BUILTIN_DEFINITION(ini_read_real) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        // With no file open the caller still gets its default, whereas ini_read_string returns
        // without setting a result.
        DS_AssignValue(result, args[2]);
        return;
    }
    if (const IniKey* k = CurrentIniFile->FindKey(QBGetString(args, 0), QBGetString(args, 1))) {
        // atof takes the leading number: "12abc" gives 12, and text without a number gives 0, not
        // the default.
        FileBuiltin_SetReal(result, std::atof(k->value.c_str()));
        return;
    }
    DS_AssignValue(result, args[2]);
}

BUILTIN_DEFINITION(ini_write_string) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        return;
    }
    const char* value = QBGetString(args, 2);
    // WriteKey creates a missing section or key. Section "SYSTEM_COMMAND" stores nothing: with key
    // "INI_FILE_FLUSH" and value "NOW" it writes the file at once.
    CurrentIniFile->WriteKey(QBGetString(args, 0), QBGetString(args, 1), value);
}

BUILTIN_DEFINITION(ini_write_real) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        return;
    }
    WriteReal(QBGetString(args, 0), QBGetString(args, 1), QBGetReal(args, 2));
}

BUILTIN_DEFINITION(ini_key_exists) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        return;
    }
    FileBuiltin_SetReal(result, CurrentIniFile->FindKey(QBGetString(args, 0), QBGetString(args, 1)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(ini_section_exists) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        return;
    }
    FileBuiltin_SetReal(result, CurrentIniFile->FindSection(QBGetString(args, 0)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(ini_key_delete) {
    if (!CurrentIniFile) {
        Error_Report(kChangeError, false);
        return;
    }
    CurrentIniFile->DeleteKey(QBGetString(args, 0), QBGetString(args, 1));
}

BUILTIN_DEFINITION(ini_section_delete) {
    if (!CurrentIniFile) {
        Error_Report(kChangeError, false);
        return;
    }
    CurrentIniFile->DeleteSection(QBGetString(args, 0));
}

}  // namespace

void IniOpenDirect(const char* name) {
    // A null name returns before the close, so the current file stays open.
    if (!name) return;
    // Closing comes before loading, so that opening the same name again reads the changes just
    // written.
    CloseCurrent();
    auto* file = new IniFile(name, false);
    if (file->Unreadable()) {
        dbg_csol->Output("ini_open: %s is there but cannot be read, so it is not opened (it stays as it is)\n", name);
        delete file;
        return;
    }
    // A file that does not exist also gets here, as an empty ini file that the first saved change
    // creates.
    CurrentIniFile = file;
}

double IniReadRealDirect(const char* section, const char* key, double defaultValue) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        return defaultValue;
    }
    const IniKey* k = CurrentIniFile->FindKey(section, key);
    return k ? std::atof(k->value.c_str()) : defaultValue;
}

void IniWriteRealDirect(const char* section, const char* key, double value) {
    if (!CurrentIniFile) {
        Error_Report(kReadError, false);
        return;
    }
    WriteReal(section, key, value);
}

void Ini_CloseWithoutWriting() {
    // Unsaved changes are dropped here, since only Write and FlushInto save them.
    delete CurrentIniFile;
    CurrentIniFile = nullptr;
}

void InitIniFunctions() {
    // The number after each function is its argument count and must cover the highest args index
    // its body reads.
    static constexpr BuiltinRow kRows[] = {
        {"ini_open_from_string", F_ini_open_from_string, 1, 0},
        {"ini_open", F_ini_open, 1, 0},
        {"ini_close", F_ini_close, 0, 0},
        {"ini_read_string", F_ini_read_string, 3, 0},
        {"ini_read_real", F_ini_read_real, 3, 0},
        {"ini_write_string", F_ini_write_string, 3, 0},
        {"ini_write_real", F_ini_write_real, 3, 0},
        {"ini_key_exists", F_ini_key_exists, 2, 0},
        {"ini_section_exists", F_ini_section_exists, 1, 0},
        {"ini_key_delete", F_ini_key_delete, 2, 0},
        {"ini_section_delete", F_ini_section_delete, 1, 0},
    };
    Function_AddTable(kRows);
}
