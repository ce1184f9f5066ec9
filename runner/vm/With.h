// With-statements: run a block once for each instance of a target with self
// set to that instance and other to the instance that ran the statement;
// afterwards self and other are restored.
//
// Compiled code:
//   WithIterator it;
//   if (WithBegin(&it, &self, &other, target) > 0) {
//       do { ...block... } while (WithNext(&it, &self));
//   }
//   WithEnd(&it, &self, &other);
#pragma once

#include <cstdint>

class CInstance;
class CObjectType;

struct WithIterator {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;    // starts with a null entry; null when none
    CInstance** cursor;  // just past the last entry not yet used
};

int32_t WithBegin(WithIterator* iterator, CInstance** self, CInstance** other, int32_t target);
bool WithNext(WithIterator* iterator, CInstance** self);
void WithEnd(WithIterator* iterator, CInstance** self, CInstance** other);
int32_t Instance_CollectByObject(WithIterator* iterator, CInstance** self, CInstance** other, int32_t objectIndex);

// The with-list: where the targets of one object are gathered.
void WithList_Reset();
void WithList_Append(CInstance* instance);
bool WithList_Relink(CInstance* instance);
void WithList_AddObjectInstances(CObjectType* type);
void WithList_AddChanged(int32_t objectIndex);
void WithList_AddActivated(int32_t objectIndex);
// Number of instances in the with-list.
int32_t WithList_Count();
// Writes every instance of the with-list but the last into array (in order,
// unlinking each) and answers the end of what was written; the last one is
// stored in *last and unlinked. The list is empty afterwards.
CInstance** WithList_Drain(CInstance** array, CInstance** last);
