/*
 * Limits and counts the bytes that built-ins make and walk while a watch is evaluated.
 * Watch_OpenBytes starts a shared count, Watch_OutputFits and Watch_TakeBytes charge it, and
 * Watch_CloseBytes answers the total and clears it. The two value functions only measure; charging
 * what they answer is up to the caller.
 */
#include "core/Watch_Output.h"

#include <unordered_set>
#include <vector>

#include "core/Error.h"
#include "core/TypedValue.h"

uint64_t g_WatchOutputLimit = WATCH_OUTPUT_LIMIT;

WatchByteCount g_WatchByteCount;

bool Watch_OutputFits(uint64_t bytes, const char* builtin) {
    if (!g_ErrorWatchEvaluating) return true;
    // The limit is tested first, so a request over it is never charged to the count.
    if (bytes <= g_WatchOutputLimit && Watch_TakeBytes(bytes)) return true;
    // Names the tighter bound: with a limit of 100 and 30 left, a request for 50 reports 30.
    const uint64_t most = g_WatchOutputLimit < Watch_BytesLeft() ? g_WatchOutputLimit : Watch_BytesLeft();
    Error_RuntimeError("%s :: %llu bytes made, more than the %llu a watch may still make", builtin,
                       static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(most));
    return false;
}

void Watch_OpenBytes(uint64_t bytes) { g_WatchByteCount = WatchByteCount{true, bytes, 0}; }

uint64_t Watch_CloseBytes() {
    const uint64_t used = g_WatchByteCount.used;
    // The reset also closes the count, so the total has to be read before it.
    g_WatchByteCount = WatchByteCount{};
    return used;
}

uint64_t Watch_BytesUsed() { return g_WatchByteCount.used; }

uint64_t Watch_BytesLeft() {
    const WatchByteCount& w = g_WatchByteCount;
    if (!w.open) return ~uint64_t(0);
    // Watch_CountMade adds without asking, so used can pass limit; 120 used of 100 must give 0,
    // not a wrapped huge number.
    return w.used < w.limit ? w.limit - w.used : 0;
}

bool Watch_TakeBytes(uint64_t bytes) {
    WatchByteCount& w = g_WatchByteCount;
    if (!w.open) return true;
    // Comparing with what is left avoids used + bytes, which could overflow.
    if (bytes > Watch_BytesLeft()) return false;
    w.used += bytes;
    return true;
}

uint64_t Watch_ValueBytes(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_STRING: return value.str != nullptr ? static_cast<uint64_t>(value.str->length) : 0;
        case VALUE_ARRAY: {
            const RefArray* array = value.arr;
            if (array == nullptr || array->rows == nullptr) return 0;
            uint64_t items = 0;
            for (int32_t row = 0; row < array->rowCount; ++row)
                items += array->rows[row].length > 0 ? static_cast<uint64_t>(array->rows[row].length) : 0;
            // Each item costs one slot whatever it holds: rows of 3 and 2 items count 5 slots.
            return items * sizeof(TypedValue);
        }
        default: return 0;
    }
}

uint64_t Watch_NestedValueBytes(const TypedValue& value, uint64_t bound) {
    if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) return 0;
    // Starting with the outer array keeps one that contains itself from being counted or walked
    // again.
    std::unordered_set<const RefArray*> seen{value.arr};
    std::vector<const RefArray*> waiting{value.arr};
    uint64_t bytes = 0;
    // Every array is counted whole before its items are looked at: the look
    // stays within what was counted.
    while (!waiting.empty()) {
        const RefArray* array = waiting.back();
        waiting.pop_back();
        if (array->rows == nullptr) continue;
        for (int32_t row = 0; row < array->rowCount; ++row) {
            const RefArrayRow& items = array->rows[row];
            for (int32_t c = 0; c < items.length; ++c) {
                const TypedValue& item = items.items[c];
                // Texts are not tracked in seen, so one held by two items counts twice.
                if (item.Kind() == VALUE_STRING) {
                    bytes = Text_AddBytes(bytes, Watch_ValueBytes(item));
                } else if (item.Kind() == VALUE_ARRAY && item.arr != nullptr && seen.insert(item.arr).second) {
                    bytes = Text_AddBytes(bytes, Watch_ValueBytes(item));
                    waiting.push_back(item.arr);
                }
                // Tested after every item, so an answer above bound is a partial sum.
                if (bytes > bound) return bytes;
            }
        }
    }
    return bytes;
}
