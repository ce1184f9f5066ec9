/*
 * Lets drag-and-drop actions drive one particle system through small slot numbers instead of
 * particle indices. One process-wide record holds the system and two slot tables, shared by
 * whichever instances run the actions. Type actions look their slot up through EnsureType, which
 * makes the system and the type on demand, then set properties on the result. Emitters are made
 * only by action_partemit_create, which has to run before a burst or stream from that slot.
 * action_effect stands apart and touches neither the system nor the slots.
 */
#include "world/Function_Action_Particle.h"

#include <array>

#include "core/Error.h"
#include "core/Function.h"
#include "world/Particle_Effects.h"
#include "world/Particle_Main.h"
#include "world/Event_Class.h"
#include "world/Function_Action.h"
#include "world/Instance_Class.h"
#include "world/Self_Kind.h"

namespace {

// Valid slot numbers run from 0 to 15.
constexpr int32_t kSlots = 16;

// The actions' system and slots live to the end of the process; -1 is empty.
// A new system starts a fresh set of slots; destroying it leaves the slots as
// they were, naming what the destroyed system held.
struct ActionParticles {
    int32_t system = -1;
    std::array<int32_t, kSlots> types;
    std::array<int32_t, kSlots> emitters;
    // The arrays have no initializers of their own, and 0 would count as a held index, so they
    // must be filled with -1 before first use.
    ActionParticles() { EmptySlots(); }
    void EmptySlots() {
        types.fill(-1);
        emitters.fill(-1);
    }
};
ActionParticles g_Action;

int32_t EnsureSystem() {
    // The stored index can outlive its system, so existence is checked as well as the sign. Only
    // the index is replaced here; emptying the slots is left to action_partsyst_create.
    if (g_Action.system < 0 || !ParticleSystem_Exists(g_Action.system)) g_Action.system = ParticleSystem_Create();
    return g_Action.system;
}

// Callers test this before casting to size_t, since -1 would turn into a huge array index.
bool SlotIndex(int32_t slot) { return slot >= 0 && slot < kSlots; }

// The type held by a slot, made when the slot is empty; -1 for a slot outside the table.
int32_t EnsureType(int32_t slot) {
    // Runs before the slot test, so even a slot such as 16, which yields -1, leaves a system in
    // place.
    EnsureSystem();
    if (!SlotIndex(slot)) return -1;
    if (g_Action.types[size_t(slot)] < 0) g_Action.types[size_t(slot)] = ParticleType_Create();
    return g_Action.types[size_t(slot)];
}

// What a slot holds as it is (-1 when empty or outside the table).
int32_t HeldType(int32_t slot) { return SlotIndex(slot) ? g_Action.types[size_t(slot)] : -1; }

}  // namespace

BUILTIN_DEFINITION(action_partsyst_create) {
    const int32_t ps = EnsureSystem();
    // EnsureSystem may hand back a system already in use, so it is cleared before the new depth is
    // set.
    ParticleSystem_Clear(ps);
    ParticleSystem_Depth(ps, QBGetFloat(args, 0));
    // From here each slot gets a new type or emitter on its next creation instead of reusing the
    // old index.
    g_Action.EmptySlots();
}

BUILTIN_DEFINITION(action_partsyst_destroy) {
    if (g_Action.system >= 0) ParticleSystem_Destroy(g_Action.system);
    // With -1 stored, a second destroy does nothing and the next EnsureSystem makes a new system.
    g_Action.system = -1;
}

BUILTIN_DEFINITION(action_partsyst_clear) {
    if (g_Action.system >= 0) Particle_ClearAll(g_Action.system);
}

BUILTIN_DEFINITION(action_parttype_create_old) {
    const int32_t type = EnsureType(QBGetInt32(args, 0));
    ParticleType_Shape(type, QBGetInt32(args, 1));
    ParticleType_Size(type, QBGetFloat(args, 2), QBGetFloat(args, 3), 0.0f, 0.0f);
    ParticleType_Colour2(type, QBGetInt32(args, 4), QBGetInt32(args, 5));
}

BUILTIN_DEFINITION(action_parttype_create) {
    const int32_t type = EnsureType(QBGetInt32(args, 0));
    ParticleType_Shape(type, QBGetInt32(args, 1));
    ParticleType_Sprite(type, QBGetInt32(args, 2), true, false, false);
    ParticleType_Size(type, QBGetFloat(args, 3), QBGetFloat(args, 4), QBGetFloat(args, 5), 0.0f);
}

BUILTIN_DEFINITION(action_parttype_color) {
    const int32_t type = EnsureType(QBGetInt32(args, 0));
    // Only 0 selects the mix; any other value takes the two-colour form. Alpha is set in both
    // cases.
    if (QBGetInt32(args, 1) == 0)
        ParticleType_ColourMix(type, QBGetInt32(args, 2), QBGetInt32(args, 3));
    else
        ParticleType_Colour2(type, QBGetInt32(args, 2), QBGetInt32(args, 3));
    ParticleType_Alpha2(type, QBGetFloat(args, 4), QBGetFloat(args, 5));
}

BUILTIN_DEFINITION(action_parttype_life) {
    ParticleType_Life(EnsureType(QBGetInt32(args, 0)), QBGetInt32(args, 1), QBGetInt32(args, 2));
}

BUILTIN_DEFINITION(action_parttype_speed) {
    const int32_t type = EnsureType(QBGetInt32(args, 0));
    // Argument 5 is passed with its sign flipped, so 0.5 arrives as -0.5. Arguments 3 and 4 belong
    // to the direction call below.
    ParticleType_Speed(type, QBGetFloat(args, 1), QBGetFloat(args, 2), -QBGetFloat(args, 5), 0.0f);
    ParticleType_Direction(type, QBGetFloat(args, 3), QBGetFloat(args, 4), 0.0f, 0.0f);
}

BUILTIN_DEFINITION(action_parttype_gravity) {
    ParticleType_Gravity(EnsureType(QBGetInt32(args, 0)), QBGetFloat(args, 1), QBGetFloat(args, 2));
}

BUILTIN_DEFINITION(action_parttype_secondary) {
    const int32_t type = EnsureType(QBGetInt32(args, 0));
    // The secondary type is looked up with HeldType, so an empty slot passes -1 rather than
    // creating a type. Each slot argument precedes its number in args, but the calls take them the
    // other way round.
    ParticleType_Step(type, QBGetInt32(args, 2), HeldType(QBGetInt32(args, 1)));
    ParticleType_Death(type, QBGetInt32(args, 4), HeldType(QBGetInt32(args, 3)));
}

BUILTIN_DEFINITION(action_partemit_create) {
    const int32_t ps = EnsureSystem();
    const int32_t slot = QBGetInt32(args, 0);
    if (!SlotIndex(slot)) return;
    int32_t& emitter = g_Action.emitters[size_t(slot)];
    // The reference writes the new index straight into the table. Repeating the action on a filled
    // slot keeps the emitter and only sets its region again.
    if (emitter < 0) emitter = Emitter_Create(ps);
    Emitter_Region(ps, emitter, QBGetFloat(args, 2), QBGetFloat(args, 3), QBGetFloat(args, 4), QBGetFloat(args, 5),
                   QBGetInt32(args, 1), 0);
}

BUILTIN_DEFINITION(action_partemit_destroy) {
    const int32_t ps = EnsureSystem();
    const int32_t slot = QBGetInt32(args, 0);
    // The slot keeps the destroyed emitter's index until the next action_partsyst_create.
    if (SlotIndex(slot) && g_Action.emitters[size_t(slot)] >= 0) Emitter_Destroy(ps, g_Action.emitters[size_t(slot)]);
}

// A burst or a stream from an emitter slot; an empty slot is reported.
void Emit(TypedValue* args, bool stream) {
    const int32_t ps = EnsureSystem();
    const int32_t slot = QBGetInt32(args, 0);
    // The range test must come first, as it guards the array read after it.
    if (!SlotIndex(slot) || g_Action.emitters[size_t(slot)] < 0) {
        Error_Report("The particle emitter must first be created.", false);
        return;
    }
    const int32_t emitter = g_Action.emitters[size_t(slot)];
    const int32_t type = HeldType(QBGetInt32(args, 1));
    if (stream)
        Emitter_Stream(ps, emitter, type, QBGetInt32(args, 2));
    else
        Emitter_Burst(ps, emitter, type, QBGetInt32(args, 2));
}

BUILTIN_DEFINITION(action_partemit_burst) { Emit(args, false); }
BUILTIN_DEFINITION(action_partemit_stream) { Emit(args, true); }

BUILTIN_DEFINITION(action_effect) {
    float x = QBGetFloat(args, 1), y = QBGetFloat(args, 2);
    // With the relative switch on, an x argument of 10 for an instance at 100 gives 110. When self
    // is not an instance, the arguments are used as given.
    if (g_ArgumentRelative && Self_IsInstance(self)) {
        x = static_cast<float>(static_cast<double>(x) + self->x);
        y = static_cast<float>(static_cast<double>(y) + self->y);
    }
    EffectCreate(QBGetBool(args, 5), QBGetInt32(args, 0), x, y, QBGetInt32(args, 3), QBGetInt32(args, 4));
}
