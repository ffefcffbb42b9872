#include "emulator/emulator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace korin {
namespace {

/// A word from its fields in legend order: ooo k cc i bbb aaa ddd.
constexpr Word word(int ooo, int k, int cc, int i, int bbb, int aaa, int ddd) {
    return joinFields({ooo, k, cc, i, bbb, aaa, ddd});
}

constexpr Word kAddR0One = word(0, 0, 0, 1, 0, 1, 0);   // add r0, r0, #1
constexpr Word kBranchZero = word(6, 0, 0, 0, 0, 0, 0); // b 0
constexpr Word kSetCarry = word(1, 0, 2, 1, 1, 0, 1);   // subs r1, r1, #0 with r1 = 1 borrows

bool sameLcd(const Emulator& a, const Emulator& b) {
    return std::memcmp(a.lcd().data(), b.lcd().data(), LcdSurface::kWidth * LcdSurface::kHeight) ==
           0;
}

class Run : public testing::Test {
protected:
    Run() { emu.resetMachine(); }

    Emulator emu;
    Machine& m = emu.machine();
};

TEST_F(Run, BudgetAndLastAdvance) {
    std::fill_n(m.progMem.begin(), 5, kAddR0One);

    EXPECT_EQ(emu.run(0).steps, 0U);
    EXPECT_EQ(m.pc(), 0);

    RunResult result = emu.run(3);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(result.steps, 3U);
    EXPECT_EQ(m.pc(), 3);
    EXPECT_EQ(m.reg(0), 3);

    // The caller gets control between the last word and its advance.
    result = emu.run(2, LastAdvance::leaveToCaller);
    EXPECT_EQ(result.steps, 2U);
    EXPECT_EQ(m.pc(), 4);
    EXPECT_EQ(m.reg(0), 5);
    emu.advancePC();
    EXPECT_EQ(m.pc(), 5);
}

TEST_F(Run, StopsAtAnIllegalWordWithoutAdvance) {
    m.progMem[0] = kSetCarry;
    m.reg(1) = 1;
    const RunResult result = emu.run(1000);
    EXPECT_EQ(result.end, RunEnd::illegal);
    EXPECT_EQ(result.steps, 1U);
    EXPECT_EQ(m.pc(), 1); // the fill word, illegal now that C is set
    EXPECT_TRUE(m.cFlag);
    // It stays there until something changes the machine.
    EXPECT_EQ(emu.run(1000).steps, 0U);
    EXPECT_EQ(m.pc(), 1);
}

TEST_F(Run, SeesProgramMemoryChangedBetweenRuns) {
    m.progMem[0] = kAddR0One;
    m.progMem[1] = kBranchZero;
    emu.run(1000, LastAdvance::leaveToCaller);
    EXPECT_EQ(m.reg(0), 500);

    // A Reset handled between an instruction and its advance, as in the window's run loop:
    // the run goes on from offset 1 over fill words, which C false skips.
    emu.resetMachine();
    emu.advancePC();
    RunResult result = emu.run(1000);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(m.reg(0), 0);
    EXPECT_EQ(m.pc(), (1 + 1000) % 256);

    // A new program in the same place runs as written, not as the words decoded before.
    m.reg(kPC) = 0;
    m.progMem[0] = word(0, 0, 0, 1, 0, 2, 0); // add r0, r0, #2
    m.progMem[1] = kBranchZero;
    emu.run(10);
    EXPECT_EQ(m.reg(0), 10);
}

TEST_F(Run, GoesOnThroughPagesPastTheLast) {
    m.progPage = 20;
    m.reg(kPC) = 250;
    const RunResult result = emu.run(1000);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(m.progPage, 20);
    EXPECT_EQ(m.pc(), (250 + 1000) % 256);
    m.cFlag = true;
    EXPECT_EQ(emu.run(1000).end, RunEnd::illegal);
}

/// The instruction set read plainly, field by field, to hold the emulator against.
class Reference {
public:
    Machine m;
    std::array<std::uint8_t, 65536> lcd{};

    Outcome executeInstruction() {
        const std::int32_t w = m.wordAtPC();
        const int ooo = bits(w, 13, 3), k = bits(w, 12, 1), cc = bits(w, 10, 2);
        const int i = bits(w, 9, 1), bbb = bits(w, 6, 3), aaa = bits(w, 3, 3);
        if (k == 1) {
            const bool holds = cc == 0   ? !m.zFlag
                               : cc == 1 ? m.zFlag
                               : cc == 2 ? !m.cFlag
                                         : m.cFlag;
            if (!holds) {
                return Outcome::skipped;
            }
        }
        const std::int32_t a = m.reg(bbb);
        const std::int32_t b = i == 0 ? m.reg(aaa) : k == 1 ? aaa : (cc & 1) * 8 + aaa;
        const std::int32_t x = m.reg(aaa);
        int d = w & 7;
        std::int32_t result = 0;
        switch (ooo) {
        case 0:
            result = a + b;
            break;
        case 1:
            result = b - a;
            break;
        case 2:
            result = a & b;
            break;
        case 3:
            result = a | b;
            break;
        case 4:
            result = a ^ b;
            break;
        case 5:
            result = bits(w, 3, 6);
            if (k == 0) {
                result |= LSL(cc, 6);
            }
            if (i == 1 && d == 7) {
                m.reg(6) = m.reg(7);
            } else if (i == 1) {
                result |= 65280;
                if (k == 1) {
                    result |= 65472;
                }
            }
            break;
        case 6:
            result = bits(w, 0, 9);
            if (k == 0) {
                result |= LSL(cc, 9);
            }
            if (i == 1) {
                m.reg(6) = m.reg(7);
            }
            d = 7;
            break;
        default:
            switch (bbb) {
            case 0:
                result = lcd[static_cast<std::size_t>(((b / 256) & 255) * 256 + (b & 255))];
                break;
            case 1:
                result = m.reg(d);
                m.dataMem[static_cast<std::size_t>(b)] = static_cast<Word>(result);
                lcd[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(result & 255);
                break;
            case 2:
                result = (x / 2) | ((x & 1) * 65536) | (i == 1 ? LSL(x & 1, 15) : 0);
                break;
            case 3:
                result = i == 0 ? ((x & 255) * 256) | ((x / 256) & 255) : (x / 256) & 255;
                break;
            default:
                return Outcome::illegal;
            }
        }
        const bool setsFlags = ooo != 5 && ooo != 6 && k == 0 && (cc & 2) != 0;
        if (setsFlags) {
            m.cFlag = flag(result & 65536);
            m.zFlag = (result & 65535) == 0;
        }
        result &= 65535;
        if (setsFlags && ooo <= 4 && d == 7) {
            return Outcome::executed;
        }
        if (d == 7) {
            m.progPage = result / 256;
            m.reg(7) = static_cast<Word>((result - 1) & 255);
        } else {
            m.reg(d) = static_cast<Word>(result);
        }
        return Outcome::executed;
    }

    void advancePC() { m.reg(7) = static_cast<Word>((m.reg(7) + 1) & 255); }
};

/// Random program words in random memory, with random registers, flags and page.
void randomise(std::mt19937& rng, Emulator& emu) {
    Machine& m = emu.machine();
    std::uniform_int_distribution<int> anyWord(0, 65535);
    // Words of a few chosen classes make longer runs than uniform words, which stop early at
    // illegal group words and leave through branches.
    std::uniform_int_distribution<int> pick(0, 3);
    for (Word& w : m.progMem) {
        w = static_cast<Word>(anyWord(rng));
        if (pick(rng) == 0) {
            w &= 0x1FFF; // add
        }
    }
    for (int r = 0; r < 7; ++r) {
        m.reg(r) = static_cast<Word>(anyWord(rng));
    }
    m.reg(kPC) = static_cast<Word>(anyWord(rng) & 255);
    m.zFlag = pick(rng) < 2;
    m.cFlag = pick(rng) < 2;
    m.progPage = std::uniform_int_distribution<int>(0, 15)(rng);
}

TEST(RunProperty, BatchRunsMatchSingleStepsAndThePlainReading) {
    std::mt19937 rng(20240917);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        Emulator batch;
        Emulator single;
        Reference plain;
        randomise(rng, batch);
        single.machine() = batch.machine();
        plain.m = batch.machine();
        std::copy_n(batch.lcd().data(), plain.lcd.size(), plain.lcd.begin());

        for (int segment = 0; segment < 20; ++segment) {
            const auto budget = std::uniform_int_distribution<std::uint64_t>(1, 64)(rng);
            const auto last = rng() % 2 == 0 ? LastAdvance::advance : LastAdvance::leaveToCaller;
            const RunResult result = batch.run(budget, last);

            std::uint64_t steps = 0;
            bool illegal = false;
            while (steps < budget) {
                const Outcome outcome = single.executeInstruction();
                ASSERT_EQ(plain.executeInstruction(), outcome) << "step " << steps;
                if (outcome == Outcome::illegal) {
                    illegal = true;
                    break;
                }
                ++steps;
                if (steps < budget || last == LastAdvance::advance) {
                    single.advancePC();
                    plain.advancePC();
                }
                ASSERT_EQ(single.machine().regFile, plain.m.regFile) << "step " << steps;
            }
            ASSERT_EQ(result.end, illegal ? RunEnd::illegal : RunEnd::budget);
            ASSERT_EQ(result.steps, steps);
            ASSERT_TRUE(batch.machine() == single.machine());
            ASSERT_TRUE(single.machine() == plain.m);
            ASSERT_TRUE(sameLcd(batch, single));
            ASSERT_TRUE(std::equal(plain.lcd.begin(), plain.lcd.end(), single.lcd().data()));
            ASSERT_EQ(batch.lcd().generation(), single.lcd().generation());

            // Between runs: step over an illegal word, rewrite some program words, now and
            // then reset, as the window and the assembler do.
            const int change = static_cast<int>(rng() % 8);
            for (Machine* m : {&batch.machine(), &single.machine(), &plain.m}) {
                if (illegal || last == LastAdvance::leaveToCaller) {
                    m->reg(kPC) = static_cast<Word>((m->pc() + 1) & 255);
                }
            }
            if (change == 0) {
                batch.resetMachine();
                single.resetMachine();
                resetMachine(plain.m);
                plain.lcd.fill(LcdSurface::kBackground);
            } else {
                for (int n = 0; n < change * 8; ++n) {
                    const auto at = rng() % kProgramWords;
                    const auto w = static_cast<Word>(rng());
                    batch.machine().progMem[at] = w;
                    single.machine().progMem[at] = w;
                    plain.m.progMem[at] = w;
                }
            }
        }
    }
}

} // namespace
} // namespace korin
