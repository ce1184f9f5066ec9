// The system heap's policy for large blocks.
#pragma once

// Keeps blocks below 32 MB on the heap and up to 64 MB of freed memory at its
// top, so that large tables built and dropped again and again (a big array
// filled each frame) reuse their pages instead of returning them to the
// system and faulting them in anew each time. Harmless to call twice.
void Platform_KeepHeapForReuse();
// Gives the system back the heap's free pages, wherever they lie: after a
// one-off burst of large temporaries (decoding the texture pages at start-up)
// that the policy above would otherwise keep resident.
void Platform_ReturnFreeHeap();
