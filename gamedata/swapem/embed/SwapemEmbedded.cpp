#include "gamedata/swapem/embed/SwapemEmbedded.h"

// The build passes the path of the generated container; the assembler copies its bytes in. The
// symbols are hidden, so the program reaches them relative to its own code (no text relocations).
__asm__(".section .rodata.swapem_container,\"a\",@progbits\n"
        ".balign 16\n"
        ".global swapem_container_begin\n"
        ".hidden swapem_container_begin\n"
        "swapem_container_begin:\n"
        ".incbin \"" SWAPEM_CONTAINER_PATH "\"\n"
        ".global swapem_container_end\n"
        ".hidden swapem_container_end\n"
        "swapem_container_end:\n"
        ".byte 0\n"
        ".previous\n"
        // The same bytes again, writable: the game's one run patches its copy in place. A private
        // mapping of the program file, so the pages it does not write stay clean file pages (the
        // kernel may drop and re-read them) instead of a heap copy of the whole container.
        ".section .data.swapem_container_writable,\"aw\",@progbits\n"
        ".balign 16\n"
        ".global swapem_container_writable\n"
        ".hidden swapem_container_writable\n"
        "swapem_container_writable:\n"
        ".incbin \"" SWAPEM_CONTAINER_PATH "\"\n"
        ".previous\n");

extern "C" {
extern const uint8_t swapem_container_begin[] __attribute__((visibility("hidden")));
extern const uint8_t swapem_container_end[] __attribute__((visibility("hidden")));
extern uint8_t swapem_container_writable[] __attribute__((visibility("hidden")));
}

namespace swapem {

const uint8_t* EmbeddedContainerData() { return swapem_container_begin; }
uint8_t* EmbeddedContainerWritable() { return swapem_container_writable; }
size_t EmbeddedContainerSize() { return size_t(swapem_container_end - swapem_container_begin); }

}  // namespace swapem
