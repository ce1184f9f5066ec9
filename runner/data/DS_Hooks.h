// The runtime-core services the containers use, gathered in one place.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

uint32_t CRC32_String(const char* text);
uint32_t CRC32_Bytes(const void* data, int32_t length);
double TypedValue_ToReal(const TypedValue& value);
uint32_t Random_Int(int32_t n);
void Error_Report(const char* text, bool fatal);
