// The sound inputs of the bytecode fuzz target (tests/fuzz/corpus/Bytecode/)
// are programs of the test assembler: byte 0 the locals (bits 0-3) and the
// arguments of the run (bits 4-5), then the code. Each checked-in file must be
// what the assembler makes of its program today, and pass the check; with
// SWAPEM_WRITE_FUZZ_CORPUS=1 in the environment the files are written anew.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "VmTestSupport.h"
#include "core/Core_Settings.h"
#include "vm/VM_CodeUnits.h"

using namespace vmtest;

namespace {

struct Program {
    const char* file;
    uint8_t head;
    const char* text;
};

const Program kPrograms[] = {
    {"sound-counted-sum.bin", 0x04,
     "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
     "top:\npush.v 1\npush.i 300\nconv.i.v\nset.v.v lt\nbf done\n"
     "push.v 0\npush.v 1\nadd.v.v\npop.v.v 0\npush.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v 0\nret.v\n"},
    {"sound-count-down.bin", 0x04,
     "pushi 90\nconv.i.v\npop.v.v 1\npush.d 0.5\nconv.d.v\npop.v.v 2\n"
     "top:\npush.v 1\npush.v 2\nset.v.v gt\nbf done\n"
     "push.v 2\npush.d 1.25\nconv.d.v\nmul.v.v\npop.v.v 2\n"
     "push.v 1\npushi 3\nconv.i.v\nsub.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v 1\npush.v 2\nadd.v.v\nret.v\n"},
    {"sound-strings-and-arrays.bin", 0x13,
     "push.s 1\nconv.s.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
     "top:\npush.v 1\npushi 20\nconv.i.v\nset.v.v lt\nbf done\n"
     "push.v 0\npush.s 2\nconv.s.v\nadd.v.v\npop.v.v 0\n"
     "push.v 1\npush.v 1\nconv.v.i\npop.v.v local 2 idx\n"
     "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v 0\ndup.v 0\npopz.v\nret.v\n"},
    {"sound-recursion-to-the-limit.bin", 0x01,
     "pushi 1\nconv.i.v\npop.v.v 0\ncall script:0 0\nret.v\n"},
    {"sound-nan-step.bin", 0x04,
     "pushi 0\nconv.i.v\npop.v.v 1\n"
     "top:\npush.v 1\npushi 10\nconv.i.v\nset.v.v lt\nbf done\n"
     "push.v 1\nword 0xC0000000\nword 0x00000000\nword 0x7ff80000\nconv.d.v\nsub.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v 1\nret.v\n"},
    {"sound-runs-past-its-budget.bin", 0x02, "pushi 0\nconv.i.v\npop.v.v 0\ntop:\npush.v 0\npop.v.v 0\nb top\n"},
    {"sound-unreached-code.bin", 0x02,
     "pushi 1\nconv.i.v\nret.v\npush.v 0\npush.v 1\nadd.v.v\npop.v.v 1\nb 0\n"},
    // The target runs every input in a world of two instances and the global
    // object (unless bit 6 of the first byte is set): these use its variables.
    {"sound-world-counted-globals.bin", 0x02,
     "pushi 0\nconv.i.v\npop.v.v global 1\npushi 0\nconv.i.v\npop.v.v self 3\n"
     "top:\npush.v self 3\npush.i 200\nconv.i.v\nset.v.v lt\nbf done\n"
     "pushg 1\npush.v self 3\nadd.v.v\npop.v.v global 1\n"
     "push.v self 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v self 3\nb top\n"
     "done:\npushg 1\nret.v\n"},
    {"sound-world-other-and-objects.bin", 0x02,
     "push.s 1\nconv.s.v\npop.v.v other 4\npush.v other 4\npush.s 2\nconv.s.v\nadd.v.v\npop.v.v self 5\n"
     "push.d 2.5\nconv.d.v\npop.v.v other 6\npush.v 2 5\npopz.v\npush.v other 6\npush.v other 6\nadd.v.v\nret.v\n"},
    {"sound-world-unset-global.bin", 0x02, "push.d 1\nconv.d.v\npop.v.v global 2\npushg 5\nret.v\n"},
    // Variables of self and of the global object set from themselves and a local or a constant.
    {"sound-world-variable-updates.bin", 0x04,
     "push.d 2.5\nconv.d.v\npop.v.v self 3\npushi 1\nconv.i.v\npop.v.v global 2\npushi 0\nconv.i.v\npop.v.v 1\n"
     "top:\npush.v 1\npush.i 40\nconv.i.v\nset.v.v lt\nbf done\n"
     "push.v self 3\npush.v 1\nadd.v.v\npop.v.v self 3\n"
     "push.v self 3\npush.d 1.5\nconv.d.v\ndiv.v.v\npop.v.v self 3\n"
     "pushg 2\npushi 3\nconv.i.v\nmul.v.v\npop.v.v global 2\n"
     "push.v global 2\npush.v 1\nsub.v.v\npop.v.v global 2\n"
     "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v self 3\npushg 2\nadd.v.v\nret.v\n"},
    // Variables updated by other variables (of either scope, one unset at first), and a counted
    // loop copying a local that carries a global's flags.
    {"sound-world-variable-pairs.bin", 0x04,
     "push.d 2.5\nconv.d.v\npop.v.v self 3\npushi 1\nconv.i.v\npop.v.v global 2\npushi 0\nconv.i.v\npop.v.v 1\n"
     "top:\npush.v 1\npush.i 30\nconv.i.v\nset.v.v lt\nbf done\n"
     "push.v self 3\npush.v global 2\nadd.v.v\npop.v.v self 3\n"
     "pushg 2\npush.v self 3\nmul.v.v\npop.v.v global 2\n"
     "push.v self 3\npush.v self 3\ndiv.v.v\npop.v.v self 3\n"
     "push.v self 5\npush.v self 3\nsub.v.v\npop.v.v self 5\n"
     "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v self 3\npushg 2\nadd.v.v\nret.v\n"},
    {"sound-world-counted-copy-keeps-flags.bin", 0x04,
     "push.d 0.5\nconv.d.v\npop.v.v global 2\npushg 2\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 2\n"
     "pushi 0\nconv.i.v\npop.v.v 1\n"
     "top:\npush.v 1\npush.i 30\nconv.i.v\nset.v.v lt\nbf done\n"
     "push.v 0\npop.v.v 2\npush.v 1\npush.d 1.5\nconv.d.v\nadd.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v 2\npop.v.v self 6\npush.v 2\nret.v\n"},
    // `s = s + i mod 7.5` and the other stores of a local and an operation of two more, mod by a
    // constant and a local, and a return of two locals.
    {"sound-nested-stores-and-mod.bin", 0x04,
     "pushi 0\nconv.i.v\npop.v.v 0\npush.d -3\nconv.d.v\npop.v.v 1\n"
     "top:\npush.v 1\npush.i 40\nconv.i.v\nset.v.v lt\nbf done\n"
     "push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 0\n"
     "push.v 0\npush.v 1\npush.v 0\nmul.v.v\nsub.v.v\npop.v.v 2\n"
     "push.v 1\npush.d -2.5\nconv.d.v\nmod.v.v\npop.v.v 3\n"
     "push.v 2\npush.v 2\npush.v 1\nmod.v.v\ndiv.v.v\npop.v.v 2\n"
     "push.v 1\npush.d 0.75\nconv.d.v\nadd.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v 0\npush.v 3\nmul.v.v\nret.v\n"},
    // A counted loop whose div and mod divide by its counter, counted down by 0.5 through zero: the
    // rounds stop at the div once the counter is below 1 in size, self.8 holding what the rounds before added.
    {"sound-world-counted-mod-div-stops.bin", 0x04,
     "push.d -7.5\nconv.d.v\npop.v.v 0\npush.i 6\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v self 8\n"
     "top:\npush.v 1\npush.i -6\nconv.i.v\nset.v.v gt\nbf done\n"
     "push.v 0\npush.v 1\nrem.v.v\npop.v.v 3\n"
     "push.v 0\npush.v 1\nmod.v.v\npop.v.v 2\n"
     "push.v self 8\npush.v 2\nadd.v.v\npop.v.v self 8\n"
     "push.v 1\npush.d 0.5\nconv.d.v\nsub.v.v\npop.v.v 1\nb top\n"
     "done:\npush.v 2\nret.v\n"},
};

TEST(VmFuzzCorpus, SoundInputsAreTheAssemblersProgramsAndPassTheCheck) {
    const std::filesystem::path folder = std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/fuzz/corpus/Bytecode";
    const bool write = std::getenv("SWAPEM_WRITE_FUZZ_CORPUS") != nullptr;
    UseTestStrings();
    // The variable counts of the target's world, which the check measures slots against.
    const int32_t instanceSlots = g_InstanceVariableCount, globalSlots = g_GlobalVariableCount;
    g_InstanceVariableCount = 16;
    g_GlobalVariableCount = 8;
    for (const Program& p : kPrograms) {
        std::vector<uint8_t> bytes = Assemble(p.text);
        // The fuzz target's string table is smaller: the programs use strings 1 and 2 only.
        VMBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()), p.head & 0xf, (p.head >> 4) & 3);
        CCode self(-1, 0);
        self.bytecode = &buffer;
        vm::VM_PlaceScript(0, &self);
        EXPECT_TRUE(buffer.Prepare()) << p.file << ": " << buffer.error;
        self.bytecode = nullptr;
        vm::VM_PlaceScript(0, nullptr);
        bytes.insert(bytes.begin(), p.head);
        const std::filesystem::path path = folder / p.file;
        if (write) {
            std::filesystem::create_directories(folder);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, bytes) << p.file << " differs from its program (SWAPEM_WRITE_FUZZ_CORPUS=1 writes it)";
    }
    g_InstanceVariableCount = instanceSlots;
    g_GlobalVariableCount = globalSlots;
}

}  // namespace
