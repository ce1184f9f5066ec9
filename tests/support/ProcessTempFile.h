// A file in the temporary folder that belongs to one test process: test
// processes run side by side (both builds, several people on one machine), so
// the name carries the process id. It starts absent and is removed at the end,
// so runs leave nothing behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class ProcessTempFile {
public:
    explicit ProcessTempFile(const std::string& stem)
        : path(testing::TempDir() + std::to_string(getpid()) + "_" + stem) {
        std::remove(path.c_str());
    }
    ~ProcessTempFile() { std::remove(path.c_str()); }
    ProcessTempFile(const ProcessTempFile&) = delete;
    ProcessTempFile& operator=(const ProcessTempFile&) = delete;

    const std::string path;
};
