/*
 * Defines the standard buffer's destructor out of line.
 */
#include "data/Buffer_Standard.h"

// Any cleanup happens in IBuffer's destructor.
Buffer_Standard::~Buffer_Standard() = default;
