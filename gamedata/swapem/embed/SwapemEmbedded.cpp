#include "gamedata/swapem/embed/SwapemEmbedded.h"

// The build passes the path of the generated container; the assembler copies its bytes in.
__asm__(".section .rodata.swapem_container,\"a\",@progbits\n"
        ".balign 16\n"
        "swapem_container_begin:\n"
        ".incbin \"" SWAPEM_CONTAINER_PATH "\"\n"
        "swapem_container_end:\n"
        ".byte 0\n"
        ".balign 8\n"
        "swapem_container_bounds:\n"
        ".quad swapem_container_begin\n"
        ".quad swapem_container_end\n"
        ".previous\n");

extern "C" const uint8_t* const swapem_container_bounds[2];

namespace swapem {

const uint8_t* EmbeddedContainerData() { return swapem_container_bounds[0]; }
size_t EmbeddedContainerSize() { return size_t(swapem_container_bounds[1] - swapem_container_bounds[0]); }

}  // namespace swapem
