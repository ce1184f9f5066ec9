// Fused instructions: made once when a buffer is prepared, they do the work
// of the common runs of stack instructions (a local set from two operands, a
// compare and branch, an element store, a string append) straight on the
// locals. Each one starts at the first instruction of its run and goes on at
// the instruction after it; when its fast case does not hold it runs the
// first instruction alone, so nothing observable differs from the unfused
// code. A run never spans a branch target after its first instruction.
#pragma once

#include <cstdint>

struct VMBuffer;

namespace vm {

// What the loop runs at a word (VMDecoded::form and ::inlineForm). 0 is the
// end of the buffer, so the zeroed entry past the last instruction ends it.
enum LoopForm : uint8_t {
    LOOP_END = 0,
    LOOP_HANDLER,  // the instruction's handler
    // One instruction run inline; the cases they leave go to the handler.
    LOOP_PUSH_LOCAL, LOOP_POP_LOCAL, LOOP_POP_LOCAL_ELEMENT, LOOP_PUSH_INT, LOOP_CONV_I2V, LOOP_CONV_D2V,
    LOOP_ADD_VV, LOOP_SUB_VV, LOOP_MUL_VV, LOOP_DIV_VV, LOOP_SET_VV, LOOP_B, LOOP_BT, LOOP_BF,
    // Fused runs. Operands are reals held by locals or constants.
    FUSED_PUSH_CONSTANT,     // push.d K; conv.d.v (or an int32 constant): push the real
    FUSED_ADD_STORE, FUSED_SUB_STORE, FUSED_MUL_STORE, FUSED_DIV_STORE,  // x; y; op.v.v; pop.v.v L
    FUSED_ADD_PUSH, FUSED_SUB_PUSH, FUSED_MUL_PUSH, FUSED_DIV_PUSH,      // x; y; op.v.v
    FUSED_CHAIN_STORE,       // x (; y; op.v.v)* ; pop.v.v L  (none or several steps)
    FUSED_CHAIN_PUSH,        // x ; y; op.v.v (; z; op.v.v)+
    FUSED_COMPARE_BRANCH,    // x; y; set.v.v C; bt/bf T (also a `b` to such a run, inverted)
    FUSED_ELEMENT_STORE,     // x; push.v I; conv.v.i (or pushi K); pop.v.v local A idx
    FUSED_APPEND_STRING,     // push.v L; push.s K; conv.s.v; add.v.v; pop.v.v L
    // A local set from two operands straight before a fused compare (a
    // loop's step and test): the compare follows without a dispatch.
    FUSED_ADD_STORE_COMPARE, FUSED_SUB_STORE_COMPARE, FUSED_MUL_STORE_COMPARE, FUSED_DIV_STORE_COMPARE,
    LOOP_FORM_COUNT
};

// Makes the fused forms of a prepared buffer from its current words (none
// when `buffer.fuse` is off), replacing those it had. Called by Prepare and
// whenever a word is rewritten (breakpoints).
void VM_FuseBuffer(VMBuffer& buffer);

}  // namespace vm
