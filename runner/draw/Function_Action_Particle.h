// The particle members of the "Action.." group and action_effect: one
// particle system of the actions with 16 type slots and 16 emitter slots,
// registered in their place in the group's order as placeholders by the world
// layer and filled in here.
#pragma once

void InitActionParticleFunctions();
