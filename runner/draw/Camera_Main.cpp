/*
 * Resetting the cameras only reports the subsystem as not built.
 */
#include "draw/Camera_Main.h"

#include "core/Not_Built.h"

void Camera_Reset() { Subsystem_NotBuilt("Cameras"); }
