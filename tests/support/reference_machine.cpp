/*
 * Runs one instruction word at a time on its own copy of the machine and LCD, so that the outcome
 * can be compared with an emulator's. A step is executeInstruction followed by advancePC: a write
 * to PC stores the target offset less one, and the advance makes up for it. Results are computed
 * wider than a word, because the flags need bit 16 before the value is cut to 16 bits.
 */
#include "support/reference_machine.h"

#include <algorithm>
#include <cstddef>

namespace korin {

ReferenceMachine::ReferenceMachine(const Emulator& emulator) : machine(emulator.machine()) {
    std::copy_n(emulator.lcd().data(), lcd.size(), lcd.begin());
}

void ReferenceMachine::resetMachine() {
    korin::resetMachine(machine);
    lcd.fill(LcdSurface::kBackground);
}

Outcome ReferenceMachine::executeInstruction() {
    Machine& m = machine;
    stored.reset();
    const std::int32_t w = m.wordAtPC();
    const int ooo = bits(w, 13, 3), k = bits(w, 12, 1), cc = bits(w, 10, 2);
    const int i = bits(w, 9, 1), bbb = bits(w, 6, 3), aaa = bits(w, 3, 3);
    if (k == 1) {
        const bool holds = cc == 0 ? !m.zFlag : cc == 1 ? m.zFlag : cc == 2 ? !m.cFlag : m.cFlag;
        if (!holds) {
            return Outcome::skipped;
        }
    }
    const std::int32_t a = m.reg(bbb);
    // With k = 0 the low bit of cc extends the immediate to 0-15: cc = 1 and aaa = 2 give 10. The
    // high bit of cc asks for flags.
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
            // Ones above the immediate make a negative constant: 0xFE becomes 0xFFFE, which is -2.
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
            stored = static_cast<Word>(b);
            break;
        case 2:
            // The bit shifted out goes to bit 16 for the carry and, with i = 1, also to bit 15: 3
            // gives 0x0001 or 0x8001.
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
        // Bit 16 is the carry of a sum and the borrow of a difference: 3 - 5 = -2 has it set, and
        // the mask below leaves 0xFFFE.
        m.cFlag = flag(result & 65536);
        m.zFlag = (result & 65535) == 0;
    }
    result &= 65535;
    // A compare keeps the flags, drops the result and leaves PC alone.
    if (setsFlags && ooo <= 4 && d == 7) {
        return Outcome::executed;
    }
    if (d == 7) {
        m.progPage = result / 256;
        // A result of 0x0200 gives page 2 and offset 255, which advancePC wraps to 0.
        m.reg(7) = static_cast<Word>((result - 1) & 255);
    } else {
        m.reg(d) = static_cast<Word>(result);
    }
    return Outcome::executed;
}

void ReferenceMachine::advancePC() {
    machine.reg(7) = static_cast<Word>((machine.reg(7) + 1) & 255);
}

bool ReferenceMachine::sameAs(const Emulator& emulator) const {
    return machine == emulator.machine() &&
           std::equal(lcd.begin(), lcd.end(), emulator.lcd().data());
}

bool sameState(const Emulator& a, const Emulator& b) {
    return a.machine() == b.machine() && a.lcd().generation() == b.lcd().generation() &&
           std::equal(a.lcd().data(), a.lcd().data() + LcdSurface::kWidth * LcdSurface::kHeight,
                      b.lcd().data());
}

} // namespace korin
