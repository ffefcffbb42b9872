#include "debug/word_explanation.h"
#include "debug/word_picture.h"
#include "emulator/emulator.h"
#include "machine/state_text.h"
#include "support/reference_machine.h"

#include <gtest/gtest.h>
#include <string>

namespace korin {
namespace {

/// The registers, flags and page of a machine.
struct Registers {
    std::array<Word, kRegisterCount> regFile{};
    int progPage = 0;
    bool cFlag = false;
    bool zFlag = false;

    Word& reg(int n) { return regFile[static_cast<std::size_t>(n)]; }
    friend bool operator==(const Registers&, const Registers&) = default;
};

Registers registersOf(const Machine& m) {
    return Registers{m.regFile, m.progPage, m.cFlag, m.zFlag};
}

/// The registers, flags and page after the word as the explanation tells them.
Registers told(const WordExplanation& e, const Machine& before) {
    Registers p = registersOf(before);
    if (e.link) {
        p.reg(e.link->reg) = e.link->value;
    }
    if (e.destination) {
        p.reg(e.destination->reg) = e.destination->value;
    }
    if (e.flags) {
        p.zFlag = e.flags->z;
        p.cFlag = e.flags->c;
    }
    p.progPage = e.next.page;
    p.reg(kPC) = static_cast<Word>(e.next.offset);
    return p;
}

struct State {
    const char* name;
    int page;
    int offset;
    bool z;
    bool c;
};

// Every word, on states that tell the flags apart, r7 at the start, the end and the middle of a
// page, and registers whose sums carry and whose differences borrow.
TEST(WordExplanation, AgreesWithTheReferenceExecutorOnEveryWord) {
    const Emulator emulator;
    const State states[] = {
        {"Z set, C clear, page 0", 0, 0, true, false},
        {"Z clear, C set, page 0 end", 0, 255, false, true},
        {"both set, page 3", 3, 77, true, true},
        {"both clear, page 13", 13, 128, false, false},
    };
    for (const State& state : states) {
        ReferenceMachine start(emulator);
        Machine& m = start.machine;
        const Word values[] = {0, 1, 0xFFFF, 0x8000, 0x1234, 0x00FF, 255};
        for (int r = 0; r < kPC; ++r) {
            m.reg(r) = values[r];
        }
        m.reg(kPC) = static_cast<Word>(state.offset);
        m.progPage = state.page;
        m.zFlag = state.z;
        m.cFlag = state.c;
        for (std::size_t n = 0; n < start.lcd.size(); ++n) {
            start.lcd[n] = static_cast<std::uint8_t>(n * 7);
        }
        const std::size_t address = static_cast<std::size_t>(m.pcAddress());
        ReferenceMachine ref = start;
        for (int word = 0; word < 65536; ++word) {
            ref.machine.progMem[address] = static_cast<Word>(word);
            const WordExplanation e = explainWordAtPc(ref.machine, ref.lcd);
            const Registers expected = told(e, ref.machine);

            const Outcome outcome = ref.executeInstruction();
            if (outcome != Outcome::illegal) {
                ref.advancePC();
            }
            SCOPED_TRACE(std::string(state.name) + ", word " + toHex(word) + " " + e.instruction);
            ASSERT_EQ(e.illegal, outcome == Outcome::illegal);
            ASSERT_EQ(e.runs, outcome == Outcome::executed);
            ASSERT_EQ(e.store.has_value(), ref.stored.has_value());
            if (e.store) {
                ASSERT_EQ(e.store->address, *ref.stored);
                ASSERT_EQ(e.store->value, ref.machine.dataMem[*ref.stored]);
                ASSERT_EQ(e.store->grey, ref.lcd[*ref.stored]);
            }
            ASSERT_TRUE(expected == registersOf(ref.machine));
            ASSERT_EQ(e.fields[0].bits + " " + e.fields[1].bits + " " + e.fields[2].bits + " " +
                          e.fields[3].bits + " " + e.fields[4].bits + " " + e.fields[5].bits,
                      groupedBits(static_cast<Word>(word)));
            // The next word starts from the same state.
            if (ref.stored) {
                ref.machine.dataMem[*ref.stored] = start.machine.dataMem[*ref.stored];
                ref.lcd[*ref.stored] = start.lcd[*ref.stored];
            }
            ref.machine.processor() = start.machine.processor();
        }
    }
}

TEST(WordExplanation, TellsTheOperandsTheOperationAndTheCondition) {
    Machine m;
    resetMachine(m);
    std::vector<std::uint8_t> lcd(kDataWords, 255);
    m.reg(2) = 5;
    m.reg(3) = 7;
    m.reg(4) = 0x1234;
    m.zFlag = false;
    m.progMem[10] = 0x00D1; // add r1 r3 r2: r1 = r3 + r2
    m.progMem[11] = 0xD402; // beq 2, Z clear
    m.progMem[12] = 0xE054; // str r4 r2

    const WordExplanation add = explainWord(m, lcd, 10);
    EXPECT_EQ(add.instruction, "add r1 r3 r2");
    EXPECT_EQ(add.formula, "r3 + r2");
    EXPECT_EQ(add.fields[0].meaning, "add");
    EXPECT_EQ(add.fields[5].meaning, "r1");
    ASSERT_TRUE(add.destination);
    EXPECT_EQ(add.destination->reg, 1);
    EXPECT_EQ(add.destination->value, 12);
    EXPECT_FALSE(add.flags);
    EXPECT_EQ(add.next.offset, 11);
    EXPECT_FALSE(add.next.written);

    const WordExplanation branch = explainWord(m, lcd, 11);
    ASSERT_TRUE(branch.condition);
    EXPECT_EQ(branch.condition->name, "eq");
    EXPECT_EQ(branch.condition->flag, 'Z');
    EXPECT_TRUE(branch.condition->wanted);
    EXPECT_FALSE(branch.condition->holds);
    EXPECT_FALSE(branch.runs);
    EXPECT_EQ(branch.fields[1].meaning, "if eq");
    EXPECT_EQ(branch.next.offset, 12); // skipped: on to the next word

    const WordExplanation store = explainWord(m, lcd, 12);
    EXPECT_EQ(store.instruction, "str r4 r2");
    ASSERT_TRUE(store.stored && store.second && store.store);
    EXPECT_EQ(store.stored->reg, 4);
    EXPECT_EQ(store.second->reg, 2);
    EXPECT_EQ(store.store->address, 5);
    EXPECT_EQ(store.store->value, 0x1234);
    EXPECT_EQ(store.store->grey, 0x34);
    EXPECT_FALSE(store.destination);

    // The picture carries the texts of each part, escaped.
    const std::string picture = wordPictureSvg(add, PictureTheme::light);
    for (const char* text : {"0:10  add r1 r3 r2", "runs: no condition", ">ooo<", ">000<", "r3 = 7",
                             "r2 = 5", "r3 + r2", "= 12", "r1 ← 12", "PC ← 0:11"}) {
        EXPECT_NE(picture.find(text), std::string::npos) << text;
    }
    const std::string skipped = wordPictureSvg(branch, PictureTheme::dark);
    for (const char* text : {"0:11  beq 2", "skipped: the condition fails", "condition eq",
                             "Z is 0: fails", "not performed", "PC ← 0:12", "#1e1e1e"}) {
        EXPECT_NE(skipped.find(text), std::string::npos) << text;
    }
    const std::string stored = wordPictureSvg(store, PictureTheme::light);
    for (const char* text : {"r4 to [r2]", "[5] ← 4660", "grey 52 at 5,0", "r4 = 4660"}) {
        EXPECT_NE(stored.find(text), std::string::npos) << text;
    }
    m.progMem[13] = 0xFFFF;
    m.cFlag = true;
    const std::string illegal = wordPictureSvg(explainWord(m, lcd, 13), PictureTheme::light);
    EXPECT_NE(illegal.find("illegal word: it stops the run here"), std::string::npos);
    EXPECT_NE(illegal.find("equ #&amp;ffff"), std::string::npos);
    EXPECT_EQ(illegal.find("#&f"), std::string::npos);
}

} // namespace
} // namespace korin
