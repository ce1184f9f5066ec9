// The motion stage of the step.
#pragma once

// Moves every active instance: friction and gravity, path following (with the
// end-of-path event), then its speed. True when a physics world stepped.
bool HandleInstanceMovement(bool anyOnPath);
