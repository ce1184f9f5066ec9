// Input recordings: the input is cut into step records as playback reads
// them. A record that decodes is encoded again from the step side; that
// record decodes too and gives the same bytes when encoded once more.
#include <vector>

#include "FuzzTargets.h"
#include "input/IO_Record.h"

int Fuzz_Recording(const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(IO_RECORD_SIZE);
    std::vector<uint8_t> encoded(IO_RECORD_SIZE), again(IO_RECORD_SIZE);
    for (size_t at = 0; at + IO_RECORD_SIZE <= size && at < 64 * size_t(IO_RECORD_SIZE); at += IO_RECORD_SIZE) {
        record.assign(data + at, data + at + IO_RECORD_SIZE);
        if (!IO_RecordDecode(record.data())) continue;
        IO_RecordEncode(encoded.data());
        FuzzCheck(IO_RecordDecode(encoded.data()), "an encoded step record does not decode");
        IO_RecordEncode(again.data());
        FuzzCheck(again == encoded, "a step record decodes into another state");
    }
    return 0;
}
