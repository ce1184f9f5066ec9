// Array records that hold themselves, directly or through other records, keep
// their counts above zero once the last holder outside lets go: no count frees
// them. While a game's values are given up at its end, each record a release
// leaves still counted is kept aside (held); once all are given up, the records
// among them and those they reach that nothing outside holds any more are freed,
// each visited once, whatever the depth.
#pragma once

struct RefArray;

// Whether the game's values are being given up (records are kept aside).
extern bool g_RefArrayGivingUp;

// Starts keeping records aside.
void RefArray_BeginGivingUp();
// A release left the record counted: kept aside while the game's values are given up.
void RefArray_KeepAside(RefArray* record);
// Stops keeping records aside and frees those of them (and those they reach) that only records
// being freed still hold. Answers how many records were freed.
long RefArray_EndGivingUp();
