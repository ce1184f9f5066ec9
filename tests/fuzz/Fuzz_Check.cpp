/*
 * Sends a failed check to a replaceable handler; the default prints and aborts.
 */
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

namespace {

void AbortOnFailure(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

FuzzFailureHandler g_FuzzFailure = AbortOnFailure;

void FuzzCheck(bool holds, const char* what) {
    // A handler that returns lets the target run on.
    if (!holds) g_FuzzFailure(what);
}
