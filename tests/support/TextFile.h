// Whole files read into text, and text cut into lines, for tests that look at
// what a program wrote. Inline: the benchmarks that drive the game's test
// harness compile it without the support library.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_text {

// The whole file as bytes ("" when it cannot be read).
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text, without their '\n' (a last line without one counts too).
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace test_text
