// A small assembler for tests: text to bytecode, one instruction a line.
//
//   label:                 a branch target
//   pushi N                push.i: a 16-bit immediate
//   push.d 1.5             a typed constant (.d .i .l .b), push.s N (string N)
//   push.v N / pop.v.T N   read local N / pop an item of type T into local N
//   popz.T   dup.T [n]     drop the top item / duplicate the top n+1 items
//   conv.F.T               convert the top item from type F to type T
//   add.R.L                an operator; R is the top (right) item's type, L the left's
//   set.R.L lt|le|eq|ne|ge|gt
//   neg.T   not.T
//   b|bt|bf label          branches (also a number: an offset in words)
//   call NAME N            a built-in by name, or call script:K N (id 100000 + K),
//                          call id:I N for a raw id
//   ret.v   exit   break N
//   word 0xXXXXXXXX        a raw word
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmtest {

// Throws std::runtime_error on a line it cannot read.
std::vector<uint8_t> Assemble(const std::string& text);

}  // namespace vmtest
