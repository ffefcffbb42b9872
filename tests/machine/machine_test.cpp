#include "machine/machine.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace korin {
namespace {

Machine scribbled() {
    Machine m;
    for (std::size_t n = 0; n < m.progMem.size(); ++n) {
        m.progMem[n] = static_cast<Word>(n * 7);
    }
    for (std::size_t n = 0; n < m.regFile.size(); ++n) {
        m.regFile[n] = static_cast<Word>(n + 1);
    }
    m.dataMem[0x0A05] = 0x1234;
    m.lineMap[12] = 40;
    m.progPage = 3;
    m.cFlag = true;
    m.zFlag = false;
    return m;
}

TEST(ResetMachine, StartingState) {
    Machine m = scribbled();
    resetMachine(m);
    EXPECT_TRUE(std::all_of(m.regFile.begin(), m.regFile.end(), [](Word r) { return r == 0; }));
    EXPECT_TRUE(
        std::all_of(m.progMem.begin(), m.progMem.end(), [](Word w) { return w == kFillWord; }));
    EXPECT_TRUE(m.zFlag);
    EXPECT_FALSE(m.cFlag);
    // The page starts over at 0, so the next assembly fills page 0 where its branches lead.
    EXPECT_EQ(m.progPage, 0);
    EXPECT_EQ(m.pcAddress(), 0);
    // Data memory, the line map and the bank are no part of the reset.
    EXPECT_EQ(m.dataMem[0x0A05], 0x1234);
    EXPECT_EQ(m.lineMap[12], 40);
    EXPECT_EQ(m.regBank, 0);

    Machine twice = m;
    resetMachine(twice);
    EXPECT_EQ(twice, m);
}

TEST(Machine, WordAndLineAtPC) {
    Machine m;
    for (std::size_t n = 0; n < m.progMem.size(); ++n) {
        m.progMem[n] = static_cast<Word>(n);
        m.lineMap[n] = static_cast<std::int32_t>(n + 1);
    }
    struct Case {
        int page;
        Word pc;
        Word word;
        std::int32_t line;
    };
    static constexpr Case kCases[] = {
        {0, 0, 0, 1},
        {1, 3, 259, 260},
        {13, 255, 3583, 3584},
        {14, 0, kFillWord, 0}, // no such page: the fill word, and no line recorded there
        {255, 255, kFillWord, 0},
        {-1, 0, kFillWord, 0},
        {2, 300, 556, 557}, // only the low eight bits of PC address the page
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.pc);
        m.progPage = c.page;
        m.reg(kPC) = c.pc;
        EXPECT_EQ(m.wordAtPC(), c.word);
        EXPECT_EQ(m.lineAtPC(), c.line);
    }
}

} // namespace
} // namespace korin
