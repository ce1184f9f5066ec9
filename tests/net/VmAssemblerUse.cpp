// The test assembler of the interpreter's tests, for the watches the debugger tests send.
#include "../vm/VmAssembler.cpp"
