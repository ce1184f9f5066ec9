// The generator rasterises the game's fonts side by side: fonts made on several threads at once are
// the fonts made one at a time, and making them does not bring the program down.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gamedata/swapem/Font_Raster.h"
#include "gamedata/swapem/SwapemTables.h"

using namespace swapem;

TEST(SwapemFonts, FontsMadeSideBySideAreTheFontsMadeOneAtATime) {
    const std::vector<FontRow>& rows = Fonts();
    std::vector<std::vector<uint32_t>> characters;
    std::vector<gamedata::Font> alone;
    for (const FontRow& row : rows) {
        characters.push_back(GlyphCharacters(row.glyphs, {}));
        alone.push_back(BuildFont(row, characters.back()));
    }
    // Every thread makes every font forty times over, each starting at another font, so that faces
    // are opened and closed on several threads at the same moments.
    constexpr size_t kThreads = 8, kRounds = 40;
    std::vector<std::vector<bool>> same(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t n = 0; n < kRounds * rows.size(); ++n) {
                const size_t i = (t + n) % rows.size();
                same[t].push_back(BuildFont(rows[i], characters[i]) == alone[i]);
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < kThreads; ++t)
        for (size_t n = 0; n < same[t].size(); ++n)
            EXPECT_TRUE(same[t][n]) << "thread " << t << ": font " << rows[(t + n) % rows.size()].name;
}
