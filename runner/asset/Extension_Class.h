// The records of an extension package: a package (a folder of files), a file
// (a shared library, or a stand-in on platforms without one) with its
// functions and constants, and a function as the game declares it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t kExtensionArgumentSlots = 16;

// Argument and result types of extension functions.
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_NUMBER = 2;

// File kinds: a shared library whose functions are defined as external
// calls, and a file with no implementation on this platform.
constexpr int32_t EXTENSION_KIND_LIBRARY = 1;
constexpr int32_t EXTENSION_KIND_NONE = 4;

// The call type that marks the C calling convention.
constexpr int32_t EXTENSION_CALL_CDECL = 12;

class CExtensionFunction {
public:
    std::string name;
    std::string externalName;  // the name the library exports
    int32_t callType = 0;
    int32_t id = 0;
    int32_t argumentCount = -1;
    int32_t argumentTypes[kExtensionArgumentSlots];
    int32_t returnType = EXTENSION_TYPE_NUMBER;

    CExtensionFunction();
    virtual ~CExtensionFunction() = default;

    // Positions past the last slot read as a number and are not stored.
    int32_t GetArgumentType(int32_t index) const;
    void SetArgumentType(int32_t index, int32_t type);
};

class CExtensionConstant {
public:
    std::string name;
    std::string value;  // the value's text, defined as a named constant
    virtual ~CExtensionConstant() = default;
};

class CExtensionFile {
public:
    std::string fileName;
    int32_t kind = 0;
    std::string initFunction;
    std::string finalFunction;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
    std::vector<std::unique_ptr<CExtensionConstant>> constants;

    virtual ~CExtensionFile() = default;

    // Drops the entries from n on and adds new default entries up to n.
    void SetFunctionCount(int32_t n);
    void SetConstantCount(int32_t n);
    // The first function of exactly that name, or null.
    const CExtensionFunction* FindFunction(const char* name) const;
};

class CExtensionPackage {
public:
    std::string name;
    std::string folder;  // "temp<n>" until the game data names one
    std::string className;
    std::vector<std::unique_ptr<CExtensionFile>> files;

    CExtensionPackage();
    virtual ~CExtensionPackage() = default;

    void SetFileCount(int32_t n);
    // The first function of exactly that name over the files in order, or null.
    const CExtensionFunction* FindFunction(const char* name) const;
};
