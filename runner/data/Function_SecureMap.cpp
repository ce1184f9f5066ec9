// Secure map files need the map's JSON text, and JSON conversion is not part
// of the runner yet: until it is, saving writes nothing and loading answers
// the failure index -1, so that the group's registration order stays whole.
#include "data/Function_SecureMap.h"

namespace {

void SetFailed(TypedValue& result) {
    TypedValue_Free(result);
    result = TypedValue_FromReal(-1.0);
}

}  // namespace

void F_ds_map_secure_save(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {}
void F_ds_map_secure_load(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { SetFailed(result); }
void F_ds_map_secure_save_buffer(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {}
void F_ds_map_secure_load_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { SetFailed(result); }
