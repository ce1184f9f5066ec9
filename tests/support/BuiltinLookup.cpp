/*
 * Turns the name into an id, then the id into the entry's details; a miss does not stop the test.
 */
#include "support/BuiltinLookup.h"

#include <gtest/gtest.h>

FoundBuiltin FindBuiltin(const char* name) {
    FoundBuiltin found;
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        ADD_FAILURE() << "no built-in " << name;
        return found;
    }
    const char* registeredName = nullptr;
    Function_GetInfo(id, &registeredName, &found.function, &found.argumentCount, &found.flag);
    return found;
}
