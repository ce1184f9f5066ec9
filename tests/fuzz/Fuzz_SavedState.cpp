// Saved-game state read from outside bytes: value records, a named variable
// list and an instance record (with named properties and numbered slots). A
// damaged record is reported, never read outside the buffer.
#include <vector>

#include "FuzzTargets.h"
#include "core/Code_Variable.h"
#include "core/TypedValue_Convert.h"
#include "data/Buffer_Standard.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Variable_List.h"
#include "world/RunState.h"
#include "data/TypedValue_Save.h"

int Fuzz_SavedState(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1, false);
    g_InstanceVariableCount = 4;
    switch (data[0] % 3) {
        case 0: {
            for (int i = 0; i < 64; ++i) {
                TypedValue value = TypedValue_Undefined();
                const bool read = TypedValue_Load(value, &buffer);
                if (read) TypedValue_Release(value);
                FuzzCheck(buffer.cursor >= 0, "a value read moved the cursor before the buffer");
                if (!read) break;
            }
            break;
        }
        case 1: {
            CVariableList list;
            // Read as a variable store (names matched to variables) or as named properties.
            list.Load(&buffer, (data[0] & 8) != 0 ? CVariableList::SavedNames::Properties
                                                  : CVariableList::SavedNames::Variables);
            list.Clear();
            break;
        }
        default: {
            Object_Init();
            CInstance instance(0, 0, 0, -1, false);
            if (data[0] & 4) instance.properties = new CVariableList();
            const bool read = instance.Deserialise(&buffer, false);
            // 63 fixed fields of 4 bytes: a shorter record can only be damaged.
            if (bytes.size() < 63 * 4) FuzzCheck(!read, "a record shorter than its fields read as sound");
        }
    }
    return 0;
}
