// swapem-datagen OUTPUT_FOLDER: writes the game's container (swapem.win) and the files that stand
// beside the program (lang.data, the music, the ini defaults) into the folder. The build runs it;
// the same sources always give the same bytes.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "gamedata/swapem/SwapemGame.h"
#include "gamedata/swapem/SwapemTables.h"
#include "gamedata/writer/ContainerWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        auto start = std::chrono::steady_clock::now();
        std::filesystem::create_directories(folder);
        swapem::GeneratedData data = swapem::GenerateAll();
        auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            std::string path = (folder / name).string();
            if (!gamedata::WriteBytesToFile(path, bytes)) throw std::runtime_error("cannot write " + path);
        };
        write(swapem::kContainerFileName, data.container);
        for (const auto& [name, bytes] : data.files) write(name, bytes);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("swapem-datagen: %s (%zu bytes) and %zu files in %.1f s\n", swapem::kContainerFileName,
                    data.container.size(), data.files.size(), seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swapem-datagen: %s\n", e.what());
        return 1;
    }
}
