// Values as the game's code handles them: an owned TypedValue (strings and arrays counted by
// reference, released when the value goes), and the comparisons of the runtime (reals equal
// within its epsilon, texts by content).
#pragma once

#include <cstdint>
#include <string>

#include "core/TypedValue.h"

namespace ksl {

class Value {
public:
    Value() { TypedValue_Reset(v); }
    Value(double d) : v(TypedValue_FromReal(d)) {}
    Value(int d) : v(TypedValue_FromReal(d)) {}
    Value(const char* text);
    Value(const std::string& text) : Value(text.c_str()) {}
    // A copy of a value held elsewhere (a slot, an argument).
    static Value Of(const TypedValue& source);
    Value(const Value& other);
    Value& operator=(const Value& other);
    ~Value() { TypedValue_Free(v); }

    bool IsUndefined() const { return v.Kind() == VALUE_UNDEFINED; }
    bool IsText() const { return v.Kind() == VALUE_STRING; }
    // The number the runtime reads from it (reals, integers and truth values; others convert).
    double Real() const;
    // The text of a string value, "" for any other kind.
    std::string Text() const;

    TypedValue v;
};

// Writes into a slot, releasing what it held.
void Set(TypedValue& slot, double d);
inline void Set(TypedValue& slot, int i) { Set(slot, static_cast<double>(i)); }
void Set(TypedValue& slot, const char* text);
void Set(TypedValue& slot, const Value& value);
void Set(TypedValue& slot, const TypedValue& value);

// The runtime's comparisons.
bool Equal(const TypedValue& a, double b);
bool Equal(const TypedValue& a, const char* text);  // false for a value that is not a string
bool Greater(const TypedValue& a, double b);
inline bool Equal(const TypedValue& a, int b) { return Equal(a, static_cast<double>(b)); }
bool Less(const TypedValue& a, double b);
double Real(const TypedValue& value);

// The packing of make_colour_rgb: red + 256 x green + 65536 x blue, each channel kept to 0..255.
double MakeColourRgb(double red, double green, double blue);

}  // namespace ksl
