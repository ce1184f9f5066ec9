// The texts of lang.data in English and Russian, and the rules screen's paragraphs from which the
// rules texts and their row numbers are laid out.
#pragma once

#include <string>
#include <vector>

namespace swapem {

struct LangText {
    const char* key;
    const char* english;  // nullptr: a layout number or a laid-out rules text, computed from the fonts
    const char* russian;
};
// Every key of lang.data in the file's order (155 keys).
const std::vector<LangText>& LangTexts();

// The rules screen: five blocks; blocks 2 and 4 are indented and carry a picture at the first row of
// some paragraphs. Each paragraph is laid out by wrapping at the block's width.
enum class RulesPicture { None, ArrowBlue, ArrowPink, ArrowBlack, Bonus, Block, Teleport, GrillBurning, BtnMenu, BtnLook, BtnPower };
struct RulesParagraph {
    RulesPicture picture;
    const char* english;
    const char* russian;
};
const std::vector<std::vector<RulesParagraph>>& RulesBlocks();  // 5 blocks

}  // namespace swapem
