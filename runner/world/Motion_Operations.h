// Moving an instance step by step against the other instances: moving to
// contact and out of overlaps, bouncing, and the motion-planning steps and
// paths (straight towards the goal, or turning around obstacles through a
// potential field).
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// Potential-field settings, one set for the whole run.
struct MotionPotentialSettings {
    float maxRotation = 30.0f;
    float rotationStep = 10.0f;
    float lookAhead = 3.0f;
    bool onSpot = true;
};
extern MotionPotentialSettings g_MotionPotential;

// all flag 1 tests against every instance, anything else against solid ones.
void Motion_MoveContact(CInstance* instance, float direction, float maxDistance, int32_t all);
bool Motion_MoveOutside(CInstance* instance, float direction, float maxDistance, int32_t all);
void Motion_MoveBounce(CInstance* instance, int32_t advanced, int32_t all);

// object -3 applies the all flag; any other object value (an object index or
// an instance id) makes a place free when no instance of it is met there.
bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, int32_t all);
float Motion_PointDirection(float x1, float y1, float x2, float y2);
float Motion_AngleDifference(float a, float b);

bool Motion_LinearStep(CInstance* instance, float xGoal, float yGoal, float step, int32_t object, int32_t all);
bool Motion_LinearPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float step, int32_t object,
                       int32_t all);
void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot);
bool Motion_PotentialTryDirection(float direction, CInstance* instance, float step, int32_t object, int32_t all);
bool Motion_PotentialStep(CInstance* instance, float xGoal, float yGoal, float step, int32_t object, int32_t all);
bool Motion_PotentialPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float step, float factor,
                          int32_t object, int32_t all);
