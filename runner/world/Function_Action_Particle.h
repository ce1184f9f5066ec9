// The particle members of the "Action.." group and action_effect: one particle system of the
// actions with 16 type slots and 16 emitter slots, registered in their place in the group's order
// (world/Function_Action.cpp).
#pragma once

// Gives the particle actions one common built-in signature, so that each can be put in a
// registration row by its address. TypedValue and CInstance are only declared, since references
// and pointers need no full type; a source file that touches their members has to include the
// headers that define them.
struct TypedValue;
class CInstance;

// A definition has to repeat this parameter list exactly. With a different list it would be a
// separate overload, and a use of this declaration would fail to link.
void F_action_partsyst_create(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_partsyst_destroy(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_partsyst_clear(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
// A function of its own beside F_action_parttype_create; both have the same type, so a
// registration row that swapped them would still compile.
void F_action_parttype_create_old(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_parttype_create(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_parttype_color(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_parttype_life(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_parttype_speed(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_parttype_gravity(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_parttype_secondary(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_partemit_create(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_partemit_destroy(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_partemit_burst(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_partemit_stream(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_action_effect(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
