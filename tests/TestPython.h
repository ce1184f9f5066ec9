// The Python the helper scripts of the tests run under: Debian's own, which the
// install script provides, when it is there. A version manager's shim earlier in
// PATH can take seconds to start on a busy machine, longer than a peer's deadline.
#pragma once

#include <unistd.h>

#include <string>

inline std::string TestPython() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}
