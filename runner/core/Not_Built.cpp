/*
 * Prints one console notice per distinct subsystem name, serialised across threads.
 */
#include "core/Not_Built.h"

#include <mutex>
#include <set>
#include <string>

#include "core/Console.h"

void Subsystem_NotBuilt(const char* subsystem) {
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    // second is false for a repeated name.
    if (told.insert(subsystem).second) dbg_csol->Output("%s: not built yet\n", subsystem);
}
