// container-dump FILE: lists the chunks of a game data container and the records of each chunk, and
// reports every offset or string reference that falls outside the file. Exit status 0 for a sound
// container, 1 for a damaged or unreadable one (or wrong usage).
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "gamedata/writer/ContainerReader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: container-dump FILE\n";
        return 1;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "error: cannot open " << argv[1] << "\n";
            return 1;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            std::cerr << "error: cannot read " << argv[1] << "\n";
            return 1;
        }
        gamedata::ReadResult result = gamedata::ReadContainer(bytes, &std::cout);
        for (const std::string& note : result.notes) std::cout << "note: " << note << "\n";
        std::cout.flush();
        for (const std::string& error : result.errors) std::cerr << "error: " << error << "\n";
        if (!result.Ok()) {
            std::cerr << argv[1] << ": " << result.errors.size() << " error(s)\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
