// The drawing members of the "Action.." group (and action_sleep, which may
// draw the room before it waits): registered in their place in the group's
// order as placeholders by the world layer and filled in here.
#pragma once

void InitActionDrawFunctions();
