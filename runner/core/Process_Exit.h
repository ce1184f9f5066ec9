// The one way the runner's process ends (besides a crash or a signal's handler, which end at once).
#pragma once

// Ends the process with `status`. Standard output, standard error and every C stream are flushed,
// and what registered with std::at_quick_exit is written (the allocation log); then the process
// ends without running the destructors of static objects.
//
// Those destructors are what this avoids: the runner's tables (texture pages, sprites,
// backgrounds, sounds, surfaces, buffers, ...) are static objects in many units, and a record of
// one table gives back what it holds in another (a background its texture page) when it is
// destroyed. The order in which the units' statics are destroyed is not the order of the layers,
// so a run ended where its tables are still full (a runtime error, a failed load) would read
// tables already gone, and worker threads (audio, decoders) would still be running over them.
// An orderly end empties the tables through the shut-down first; what a table still holds is
// memory the process gives back as it ends.
//
// Under the leak checker the check runs here, with every static table still in place: what they
// hold is reachable, as it was while the game ran.
[[noreturn]] void Process_Exit(int status);
