// Built-in variables of instances as properties (script-object mode): every
// instance carries an own accessor property (enumerable only) for each
// built-in variable that is not global (x, y, speed, image_index, ...), so
// that scripts of the object model reach them as inst.x or inst["x"] and see
// them when they walk the instance's properties. The getter and setter run
// the built-in variable's own getter and setter on that instance.
//
// The accessor records are made once, by the script object model when it
// builds its library, and every instance's properties share them: a getter
// reads the instance it runs on, so one record serves them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class QBObjectBase;

struct InstanceAccessor {
    std::string name;
    QBObjectBase* record;  // an accessor record (object kind 2)
};

// In the order of the built-in variable table; empty until the model is built.
extern std::vector<InstanceAccessor> g_InstanceAccessors;

// Gives an instance its accessor properties (the instance constructor does,
// in script-object mode).
void Instance_AddAccessors(CInstance* instance);
// Marks the shared records: they stay alive while no instance exists.
void Instance_MarkAccessors(uint8_t* reachable, int32_t length);
