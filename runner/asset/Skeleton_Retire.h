// Skeleton states and the skeleton data of sprites are never freed under a
// caller that holds them. Posing an instance's skeleton runs the instance's
// pose event (game code) while the pose holds the instance's state, and the
// event may give the instance another sprite or object (the state goes) or
// delete the skeleton sprite (the data the state reads goes). What goes while
// a pose event runs is retired: taken off its owner at once, so that nothing
// finds it again, and freed when the outermost pose event has returned and its
// pose has let go of it. Outside pose events nothing holds a state across game
// code, and what goes is freed at once. Sprite data that goes retires every
// state made over it.
#pragma once

#include <cstddef>

class CSkeletonInstance;
class CSkeletonSprite;

// Takes a state off its owner (the owner's pointer becomes null); frees it
// now or, inside a pose event, when the outermost one is over. Null does
// nothing; so does a state retired already.
void Skeleton_Retire(CSkeletonInstance* state);
// The same for a sprite's skeleton data, after retiring every state made over it.
void Skeleton_RetireSprite(CSkeletonSprite* holder);
// Around a pose event: while one runs, what is retired waits; the end of the
// outermost frees it. A caller must not touch a state that was retired meanwhile
// once its own Skeleton_PoseEventEnd has run.
void Skeleton_PoseEventBegin();
void Skeleton_PoseEventEnd();
// States and sprite data waiting to be freed.
size_t Skeleton_RetiredCount();

// The list of states not retired, kept by the state's constructor and destructor.
struct SkeletonRegistry {
    static void Link(CSkeletonInstance* state);
    static void Unlink(CSkeletonInstance* state);
};
