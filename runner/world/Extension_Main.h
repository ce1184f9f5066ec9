// Extension packages: the package table read from the game data, the tables
// from function id to implementation built at preparation, calls by id and
// the files' initialisation and finalisation functions.
//
// Compiled code and the interpreter call extension function j as function id
// 500000 + j (Function_Find answers that id for the names found here).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/TypedValue.h"
#include "core/Chunk_Context.h"

class CInstance;
class CExtensionPackage;

// Reads the EXTN chunk (offsets count from the context's base and stay inside
// its size). A package whose record, file, function
// or text lies outside the container is refused whole with one line on the
// debug console naming it; the other packages are read. Answers false only
// when the package table itself does not fit in the chunk.
bool Extension_Load(const uint8_t* body, uint32_t size, const ChunkContext& context);
// Drops the packages of the folder "QuibGames", defines the files' constants,
// defines the functions of library files as external calls and builds the
// id tables. Always true: a function whose library or symbol is missing is
// left without an implementation (its calls give the real 0).
bool Extension_Prepare();
// Forgets every package and table (a new container, shut-down, tests).
void Extension_Free();

int32_t Extension_PackageCount();
// The package of a table slot, null for an empty or missing slot.
CExtensionPackage* Extension_Package(int32_t index);

// The id of the first function with exactly that name (packages, then their
// files, then the functions, each in order), -1 when none.
int32_t Extension_FindFunction(const char* name);

// Calls function id with count arguments. False for an id outside the table
// or of no known kind; a function of a file with no implementation does
// nothing (the result keeps its value) and answers true; a library function's
// result is its answer, the real 0 when it cannot be called.
bool Extension_CallFunction(int32_t id, int32_t argumentCount, TypedValue* arguments, TypedValue& result);
// The same for a full function id (500000 + extension id).
bool CallExtensionFunction(int32_t functionId, int32_t argumentCount, TypedValue* arguments, TypedValue& result);
// Compiled code's call of function id (500000 and above) with argument
// pointers, in the shape of CallBuiltinByIndex: bit copies of the arguments,
// and what the result held released after the call (the result may be one of
// the arguments). Self and other are unused; only library functions run,
// other kinds leave the result as it was.
TypedValue* CallExtensionByIndex(CInstance* self, CInstance* other, TypedValue* result, int argumentCount,
                                 int32_t functionId, TypedValue** arguments);

// Runs every file's initialisation (finalisation) function, packages and
// files in order: a game script of that name when one exists, else the
// package's function of that name. A name that is neither, or a script that
// fails, is a fatal error report and false. Game start and game end call them.
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();

// An extension function called by id from bytecode (the result by pointer).
void Extension_CallFunctionFromCode(int32_t id, int32_t argumentCount, TypedValue* arguments, TypedValue* result);
