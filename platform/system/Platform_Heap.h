// The system heap's policy for large blocks.
#pragma once

#include <cstddef>

// Keeps blocks below 32 MB on the heap and up to 64 MB of freed memory at its
// top, so that large tables built and dropped again and again (a big array
// filled each frame) reuse their pages instead of returning them to the
// system and faulting them in anew each time. Harmless to call twice.
void Platform_KeepHeapForReuse();
// Gives the system back the heap's free pages, wherever they lie: after a
// one-off burst of large temporaries (decoding the texture pages at start-up)
// that the policy above would otherwise keep resident.
void Platform_ReturnFreeHeap();
// Asks the system to back the whole 2 MB spans inside [block, block + bytes)
// with large pages when first touched (one fault a span instead of 512), or
// (on = false) no longer to. For a large block filled at once and soon handed
// on: page faults cost more than the writes. Nothing where unsupported.
void Platform_AdviseLargePages(void* block, size_t bytes, bool on);
// Start-up allocates about 100 MB on the heap at once (the renderer's textures and surfaces, its
// compiler's tables), most of it touched right away; on a machine where each page fault is slow,
// faulting those in 4 KB at a time was a third of start-up's processor time. With on, the heap's
// next region (256 MB reserved at once, resident only as touched) is backed by 2 MB pages as it is
// first touched; with off, after the first frame, pages faulted in from then on are ordinary again
// and the heap grows by its usual steps. Nothing where unsupported.
void Platform_HeapLargePagesAtStart(bool on);
// Tells the system that the pages wholly inside [data, data + bytes) will not be needed for a long
// while: pages read in place from a file and never written (a program's own data) leave the
// process's memory and are read from the file again when next touched; written ones go to swap if
// there is any, and come back as they were. Nothing is lost either way; nothing where unsupported.
void Platform_ReleaseUntilTouched(const void* data, size_t bytes);
// Gives the system the pages wholly inside [block, block + bytes) of a heap block about to be freed:
// their contents are lost and they read as zeros if touched again. Nothing where unsupported.
void Platform_DiscardPages(void* block, size_t bytes);
