// What the world asks of the physics layer above it: the body of an instance whose object uses physics,
// releasing an instance's body, a room's world made, copied and deleted with the room, and the step of
// the current room's world in the motion stage. Installed by the program (App_InstallSeams); unset,
// rooms have no world and instances no body.
#pragma once

class CInstance;
class CRoom;

struct PhysicsSeam {
    // The body of a new instance of an object that uses physics, in its room's world.
    void (*createBody)(CInstance* instance, CRoom* room) = nullptr;
    // Releases the instance's body record (its rigid body, joints and waiting contacts).
    void (*destroyBody)(CInstance* instance) = nullptr;
    // A run-time copy of a room: a world like the source's, or a new one when the source's settings
    // switch physics on; made before the copy's instances.
    void (*copyWorld)(CRoom* dest, const CRoom* source) = nullptr;
    // Deletes the room's world (the room may not be the current one).
    void (*deleteWorld)(CRoom* room) = nullptr;
    // Steps the world of the room; true when the room has one (paused or not).
    bool (*step)(CRoom* room, bool anyOnPath) = nullptr;
};
extern PhysicsSeam g_PhysicsSeam;
