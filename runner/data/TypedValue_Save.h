// The saved form of a value in a buffer.
#pragma once

class IBuffer;
struct TypedValue;

void TypedValue_Save(const TypedValue& value, IBuffer* buffer);
// Loads into a value that holds nothing yet. Returns false (the value then
// undefined) when the buffer does not hold a whole, well-formed value.
bool TypedValue_Load(TypedValue& value, IBuffer* buffer);
