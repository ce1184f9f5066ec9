// The "Action.." group: the drag-and-drop action built-ins, which act for the
// calling instance (self). Many read the relative switch (g_ArgumentRelative,
// set by action_set_relative and cleared for the run of each event's code):
// coordinates then count from the instance's x and y, and values are added
// to the instance's current ones.
#pragma once

#include <string>

// Registers the whole group in its fixed order. The actions that draw (and
// action_sleep, which may draw the room) are registered as placeholders here
// and filled in by the drawing layer (InitActionDrawFunctions).
void InitActionFunctions();

// The text an action draws or shows: the value's text with every '#' turned
// into a line break.
struct TypedValue;
std::string Action_Text(const TypedValue& value);
