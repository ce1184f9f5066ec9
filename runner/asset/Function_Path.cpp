/*
 * Gives scripts access to the path table: queries, edits, and the making, copying and deleting of
 * paths by index. Two macros produce most of the built-ins. PATH_QUERY answers a fallback value
 * when the path is missing, while PATH_CHANGE then does nothing; both look the path up through
 * PathArg, so argument 0 is the path index. The built-ins written out by hand work on the table
 * itself or report their errors. InitPathFunctions ties the functions to their script names.
 */
#include "asset/Function_Path.h"

#include "asset/Path_Main.h"
#include "core/Error.h"
#include "core/Function.h"

namespace {

void Report(const char* text) { Error_Report(text, false); }

// Gives null for a missing path, and its callers test for that before using the pointer.
CPath* PathArg(TypedValue* args) { return Path_Data(QBGetInt32(args, 0)); }

// A query of a path's value; `missing` for a missing path.
template <typename F>
void PathQuery(TypedValue& result, TypedValue* args, double missing, F value) {
    // The value function runs only when the path was found, so further arguments of the query are
    // not read for a missing one.
    const CPath* path = PathArg(args);
    // The cast brings whole numbers, floats and the fallback to one type for the conditional.
    Builtin_SetReal(result, path != nullptr ? static_cast<double>(value(*path)) : missing);
}

// The lambda captures by reference so that an expression can read further arguments besides p.
// That is sound because PathQuery calls it before the built-in returns. A comma in an expression
// must stand inside parentheses, or the preprocessor takes it for a new macro argument.
#define PATH_QUERY(builtin, missing, expression) \
    BUILTIN_DEFINITION(builtin) { PathQuery(result, args, missing, [&](const CPath& p) { return expression; }); }

// A missing path answers -1, except for path_get_closed, which answers 0 as an open path does. A
// coordinate can itself be -1, so path_exists is the sure test. path_get_time rounds its product
// to float first, so 0.1 comes back as about 0.1000000015.
PATH_QUERY(path_get_length, -1, p.GetLength())
PATH_QUERY(path_get_time, -1, static_cast<float>(p.GetTime() * QBGetReal(args, 1)))
PATH_QUERY(path_get_kind, -1, p.GetKind())
PATH_QUERY(path_get_closed, 0, p.GetClosed() ? 1 : 0)
PATH_QUERY(path_get_precision, -1, p.GetPrecision())
PATH_QUERY(path_get_number, -1, p.GetNumber())
PATH_QUERY(path_get_point_x, -1, p.GetPoint(QBGetInt32(args, 1)).x)
PATH_QUERY(path_get_point_y, -1, p.GetPoint(QBGetInt32(args, 1)).y)
PATH_QUERY(path_get_point_speed, -1, p.GetPoint(QBGetInt32(args, 1)).speed)
PATH_QUERY(path_get_x, -1, p.GetX(QBGetFloat(args, 1)))
PATH_QUERY(path_get_y, -1, p.GetY(QBGetFloat(args, 1)))
PATH_QUERY(path_get_speed, -1, p.GetSpeed(QBGetFloat(args, 1)))

BUILTIN_DEFINITION(path_exists) { Builtin_SetReal(result, Path_Exists(QBGetInt32(args, 0)) ? 1.0 : 0.0); }

// The old value of the result is released before the name is written over it.
BUILTIN_DEFINITION(path_get_name) {
    TypedValue_Free(result);
    TypedValue_SetString(result, Path_Name(QBGetInt32(args, 0)));
}

// A change of an existing path; nothing at all for a missing one.
#define PATH_CHANGE(builtin, statement) \
    BUILTIN_DEFINITION(builtin) {       \
        if (CPath* p = PathArg(args)) { \
            statement;                  \
        }                               \
    }

// These leave the result alone, so a script cannot tell from it whether the path was there. The
// calls that address one point take its position as argument 1, which moves the three values
// behind it to arguments 2 to 4, where path_add_point has them at 1 to 3.
PATH_CHANGE(path_set_kind, p->SetKind(QBGetInt32(args, 1)))
PATH_CHANGE(path_set_closed, p->SetClosed(QBGetBool(args, 1)))
PATH_CHANGE(path_set_precision, p->SetPrecision(QBGetInt32(args, 1)))
PATH_CHANGE(path_add_point, p->AddPoint(QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3)))
PATH_CHANGE(path_insert_point,
            p->InsertPoint(QBGetInt32(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3), QBGetFloat(args, 4)))
PATH_CHANGE(path_change_point,
            p->ChangePoint(QBGetInt32(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3), QBGetFloat(args, 4)))
PATH_CHANGE(path_delete_point, p->DeletePoint(QBGetInt32(args, 1)))
PATH_CHANGE(path_clear_points, p->Clear())
PATH_CHANGE(path_reverse, p->Reverse())
PATH_CHANGE(path_mirror, p->Mirror())
PATH_CHANGE(path_flip, p->Flip())
PATH_CHANGE(path_rotate, p->Rotate(QBGetFloat(args, 1)))
PATH_CHANGE(path_rescale, p->Rescale(QBGetFloat(args, 1), QBGetFloat(args, 2)))
PATH_CHANGE(path_shift, p->Translate(QBGetFloat(args, 1), QBGetFloat(args, 2)))

BUILTIN_DEFINITION(path_add) { Builtin_SetReal(result, Path_Add()); }

BUILTIN_DEFINITION(path_duplicate) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Path_Exists(index)) {
        Report("Trying to duplicate non-existing path.");
        return Builtin_SetReal(result, 0);
    }
    Builtin_SetReal(result, Path_Duplicate(index));
}

// Neither index is checked beforehand: Path_Assign's false covers every cause of failure with a
// single message.
BUILTIN_DEFINITION(path_assign) {
    if (!Path_Assign(QBGetInt32(args, 0), QBGetInt32(args, 1))) Report("Error assigning a path.");
}

BUILTIN_DEFINITION(path_append) {
    CPath* destination = PathArg(args);
    // The destination has to be tested because Append is called on it; the source is merely handed
    // over and may be null.
    if (destination == nullptr) {
        Report("Appending to non-existing path.");
        Report("Appending a non-existing path.");
        return;
    }
    destination->Append(Path_Data(QBGetInt32(args, 1)));  // a missing source appends nothing
}

// A missing path is reported and answers 0; a delete that Path_Delete refuses also answers 0,
// without a message from here.
BUILTIN_DEFINITION(path_delete) {
    const int32_t index = QBGetInt32(args, 0);
    if (!Path_Exists(index)) {
        Report("Trying to delete non-existing path.");
        return Builtin_SetReal(result, 0);
    }
    Builtin_SetReal(result, Path_Delete(index) ? 1.0 : 0.0);
}

}  // namespace

// Compares function addresses, so a script name that shares a function is covered as well. The
// functions are local to this file, which is why the test has to live here. A new query that reads
// the walked points must be added to the list.
bool Path_ReadsWalkedPoints(TBuiltinFunction builtin) {
    return builtin == F_path_get_length || builtin == F_path_get_x || builtin == F_path_get_y ||
           builtin == F_path_get_speed;
}

// The count in a row must cover the highest argument the function reads: path_insert_point reads
// up to argument 4, so it needs 5.
void InitPathFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"path_name", F_path_get_name, 1, 0, READS_ONLY},
        {"path_exists", F_path_exists, 1, 0, READS_ONLY},
        {"path_get_name", F_path_get_name, 1, 0, READS_ONLY},
        {"path_get_length", F_path_get_length, 1, 0, READS_ONLY},
        {"path_get_time", F_path_get_time, 2, 0},
        {"path_get_kind", F_path_get_kind, 1, 0, READS_ONLY},
        {"path_get_closed", F_path_get_closed, 1, 0, READS_ONLY},
        {"path_get_precision", F_path_get_precision, 1, 0, READS_ONLY},
        {"path_get_number", F_path_get_number, 1, 0, READS_ONLY},
        {"path_get_point_x", F_path_get_point_x, 2, 0, READS_ONLY},
        {"path_get_point_y", F_path_get_point_y, 2, 0, READS_ONLY},
        {"path_get_point_speed", F_path_get_point_speed, 2, 0, READS_ONLY},
        {"path_get_x", F_path_get_x, 2, 0, READS_ONLY},
        {"path_get_y", F_path_get_y, 2, 0, READS_ONLY},
        {"path_get_speed", F_path_get_speed, 2, 0, READS_ONLY},
        {"path_set_kind", F_path_set_kind, 2, 1},
        {"path_set_closed", F_path_set_closed, 2, 1},
        {"path_set_precision", F_path_set_precision, 2, 1},
        {"path_add", F_path_add, 0, 1},
        {"path_duplicate", F_path_duplicate, 1, 1},
        {"path_assign", F_path_assign, 2, 1},
        {"path_append", F_path_append, 2, 1},
        {"path_delete", F_path_delete, 1, 1},
        {"path_add_point", F_path_add_point, 4, 1},
        {"path_insert_point", F_path_insert_point, 5, 1},
        {"path_change_point", F_path_change_point, 5, 1},
        {"path_delete_point", F_path_delete_point, 2, 1},
        {"path_clear_points", F_path_clear_points, 1, 1},
        {"path_reverse", F_path_reverse, 1, 1},
        {"path_mirror", F_path_mirror, 1, 1},
        {"path_flip", F_path_flip, 1, 1},
        {"path_rotate", F_path_rotate, 2, 1},
        {"path_rescale", F_path_rescale, 3, 1},
        {"path_shift", F_path_shift, 3, 1},
    };
    Function_AddTable(kRows);
}
