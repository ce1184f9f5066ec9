// The probe tool of the build folder run as a separate program: built-in calls
// given as its arguments, or read from its standard input when none are given.
#pragma once

#include <string>
#include <vector>

struct ProbeRun {
    std::string output;  // standard output and standard error, interleaved as written
    int status = -1;     // the exit status (-1 when it did not exit normally)
    long peakKiB = 0;    // the most memory the probe held at once (resident, KiB)
};

ProbeRun RunProbe(const std::vector<std::string>& arguments, const std::string& input = "");

// The "= " lines of an output (the calls' results), in order.
std::vector<std::string> ResultLines(const std::string& output);
