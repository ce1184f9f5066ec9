// The texts that name events in error reports. Each lives in a static buffer that the next call
// overwrites; a collision event names its other object by the objects' report names.
#pragma once

const char* EventDescription(int type, int number);
const char* EventKeyName(int key);
const char* EventMouseName(int number);
const char* EventOtherName(int number);
const char* EventAsyncName(int number);
