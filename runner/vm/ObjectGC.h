// The collector of script objects: a mark-and-sweep pass over the live-object
// table. Objects of the script object model refer to each other freely and
// are not counted; those that nothing reachable refers to are freed.
#pragma once

class QBObjectBase;

// With null: frees every unreachable object; answers false. With an object:
// frees nothing and answers whether that object is unreachable. Does nothing
// (false) outside script-object mode.
bool ObjectGC_Collect(QBObjectBase* object);
