// A small assembler for tests: text to bytecode, one instruction a line.
//
//   label:                 a branch target
//   pushi N                push.i: a 16-bit immediate (pushi @label: the label's byte offset)
//   push.d 1.5             a typed constant (.d .i .l .b), push.s N (string N)
//   push.v N / pop.v.T N   read local N / pop an item of type T into local N
//   push.v SCOPE VAR [idx] a variable: SCOPE self other all noone global
//                          selfglobal local localself object key stack or a
//                          number; VAR N (id 100000 + N), b:NAME, id:X; idx
//                          takes the array index from the stack
//   pop.v.T SCOPE VAR [idx] / pop.i.T ...  value below / on top of the reference
//   pop.v.del / pop.v.decl  the delete and declare forms
//   pop.e.T D E            the stack shuffle (distances in 4-byte units)
//   pushl N / pushg N / pushb NAME   push.l, push.g, push.b
//   push.e N               an immediate
//   pushenv L / pushenv.v L / popenv L / popenv.exit   with-statements
//   popz.T   dup.T [n]     drop the top item / duplicate the top n+1 items
//   conv.F.T               convert the top item from type F to type T
//   add.R.L                an operator; R is the top (right) item's type, L the left's
//   set.R.L lt|le|eq|ne|ge|gt|mN
//   an operator, neg, not or conv may end in mN: the mode field N (script
//   mode); shr.R.L unsigned sets the unsigned flag
//   neg.T   not.T
//   b|bt|bf label          branches (also a number: an offset in words)
//   call NAME N            a built-in by name, or call script:K N (id 100000 + K),
//                          call id:I N for a raw id
//   callv N                a call of the function value on top (this value
//                          under it, then the N arguments)
//   ret.v   exit   break N
//   word 0xXXXXXXXX        a raw word
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vmtest {

// Throws std::runtime_error on a line it cannot read.
std::vector<uint8_t> Assemble(const std::string& text);

// Makes `strings` (push.s N reads string N) the game's string table, laid out in `block` as the
// container lays out its STRG chunk; the caller keeps the block alive while the table is in use.
void UseStrings(std::vector<uint8_t>& block, std::initializer_list<const char*> strings);
// No game strings.
void ClearStrings();

}  // namespace vmtest
