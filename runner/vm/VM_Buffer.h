// One code buffer of bytecode and what checking it once before its first run
// leaves behind: the start of every instruction, the number of the
// instruction at every word and the types of the stack items on entry to
// every instruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/TypedValue.h"
#include "vm/VM_Fuse.h"

class CCode;

namespace vm {
struct VMState;
// A handler: (instruction word, top of stack, operand address, state) -> new
// top of stack, or nullptr when the instruction failed with its operands
// untouched (the state then holds the error).
using THandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, vm::VMState& s);
}  // namespace vm

// One instruction as the loop runs it: its handler (a dedicated one for the
// frequent forms), its word, the offset of the instruction after it, and for
// the hottest forms a code the loop runs inline (with `arg` a local slot or
// a branch target), falling back to the handler for the cases it leaves.
//
// `form` is what the loop runs at this word: the inline code, or a fused
// form (vm/VM_Fuse.h) that does the work of a run of instructions starting
// here. A fused form that meets a case it does not take runs `inlineForm`,
// the instruction at this word alone, so the unfused path decides results,
// errors and unwinding.
struct VMDecoded {
    vm::THandler handler;
    uint32_t word;
    uint32_t next;
    int32_t arg;
    uint8_t inlineForm;
    uint8_t form;
    uint8_t mask;        // a fused compare: bit (c + 1) set when the comparison c (-1, 0, 1) jumps
    uint8_t steps;       // a fused chain: number of further operands (a counted loop: VMCountedLoop::again)
    int32_t a;           // first operand: a local slot, or -1 for the constant ka
    int32_t b;           // second operand: a local slot, or -1 for kb; a chain's first step
    int32_t target;      // the local stored into (a step's: the compare's entry, as `resume`)
    uint32_t jump;       // where a taken fused compare goes (byte offset of the entry in `decoded`)
    uint32_t resume;     // where the loop goes on after the fused run (the same)
    uint32_t loop;       // a counted loop: its record in VMBuffer::fusedLoops
    TypedValue ka;
    TypedValue kb;
};

// One further operand of a fused chain: `op` (an arithmetic opcode) applies
// the running value and the operand (a local slot, or -1 for the constant k).
struct VMFusedStep {
    uint8_t op;
    int32_t slot;
    TypedValue k;
};

struct VMBuffer {
    std::vector<uint8_t> code;
    int32_t localCount = 0;
    int32_t argumentCount = 0;

    // Filled by VMBuffer::Prepare.
    bool prepared = false;
    bool valid = false;
    std::string error;                           // why the buffer was refused
    std::vector<uint32_t> start;                 // byte offset of each instruction (plus the end)
    std::vector<int32_t> number;                 // per word: instruction number, -1 inside an operand
    std::vector<std::vector<uint8_t>> entryTypes;  // item types on entry, top last
    std::vector<uint8_t> reached;                // per instruction: its entry types are known
    uint32_t maxDepth = 0;                       // most bytes of items the code ever holds
    std::vector<VMDecoded> decoded;              // per word; meaningful at instruction starts
    std::vector<VMFusedStep> fusedSteps;         // operands of the fused chains
    std::vector<vm::VMCountedLoop> fusedLoops;   // the counted loops run in registers
    bool fuse = true;                            // make fused forms (off only to compare against them)
    bool fuseLoops = true;                       // make counted loops (off only to compare against them)

    VMBuffer() = default;
    VMBuffer(const uint8_t* bytes, uint32_t size, int32_t locals, int32_t arguments)
        : code(bytes, bytes + size), localCount(locals), argumentCount(arguments) {}
    // Leaves the debugger's breakpoint table (vm/VM_Debug.cpp): no entry may
    // name bytes that are gone.
    virtual ~VMBuffer();

    uint32_t Size() const { return static_cast<uint32_t>(code.size()); }
    // Checks the buffer once; true when it may run. A refused buffer keeps its
    // reason in `error`.
    bool Prepare();
};

namespace vm {

// Most bytes of stack items one call of a unit may hold.
constexpr uint32_t MAX_UNIT_DEPTH = 4096;
// Script units reachable by call ids 100000 and above (index = id - 100000);
// nullptr when there is no such script (vm/VM_CodeUnits.h).
CCode* VM_FindScript(int32_t index);
// Calls keep the units the lookup answered; whoever frees or replaces such
// units calls this first.
void VM_ForgetScripts();
// Changes whenever the kept units must be looked up again.
extern uint32_t g_VMScriptGeneration;
// The handler the loop runs for an instruction (chosen once by Prepare).
THandler VM_ChooseHandler(uint32_t word, const uint8_t* operand);
// The instruction at `at` (its word and operand) as the loop runs it.
VMDecoded VM_Decode(uint32_t word, const uint8_t* operand, uint32_t at, uint32_t next);
// Makes the entry of instruction n of a checked buffer from its current word:
// VM_Decode for an instruction the check reached, else one that refuses to run.
void VM_DecodeInstruction(VMBuffer& buffer, size_t n);
// Highest user variable slot a unit may name, plus one.
int32_t VM_UserVariableLimit();
// The text of the game's string of that index, nullptr when there is none
// (core/Code_Tables.h).
const char* VM_GameString(int32_t index);

}  // namespace vm
