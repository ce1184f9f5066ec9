// The data-structure text encodings: the first byte picks the container and the
// legacy flag, the rest is the text. A text that reads writes a text that reads
// again into the same text.
#include <string>

#include "FuzzTargets.h"
#include "core/MemoryManager.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/DS_Tables.h"

namespace {

template <typename T>
std::string Written(const T& container) {
    char* text = container.WriteToString();
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}

// The first read may normalise (the colon form of maps keeps repeated keys,
// which a written text then drops); from the written text on, reading and
// writing again must give the same text.
template <typename Make>
void RoundTrip(Make make, const std::string& text, bool legacy) {
    auto first = make();
    if (first->ReadFromString(text.c_str(), legacy)) {
        std::string written = Written(*first);
        for (int round = 0; round < 2; ++round) {
            auto again = make();
            FuzzCheck(again->ReadFromString(written.c_str(), false), "a written text does not read back");
            const std::string next = Written(*again);
            delete again;
            if (round == 1) FuzzCheck(next == written, "a written text reads back to another text");
            written = next;
        }
    }
    delete first;
}

}  // namespace

int Fuzz_DSText(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool legacy = (data[0] & 8) != 0;
    switch (data[0] % 6) {
        case 0: RoundTrip([] { return new CDS_List(); }, text, legacy); break;
        case 1: RoundTrip([] { return new CDS_Stack(); }, text, legacy); break;
        case 2: RoundTrip([] { return new CDS_Queue(); }, text, legacy); break;
        case 3: RoundTrip([] { return new CDS_Priority(); }, text, legacy); break;
        case 4: RoundTrip([] { return new CDS_Map(); }, text, legacy); break;
        default: RoundTrip([] { return new CDS_Grid(1, 1); }, text, legacy); break;
    }
    DS_FreeAll();
    return 0;
}
