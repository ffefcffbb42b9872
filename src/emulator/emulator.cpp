#include "emulator/emulator.h"

namespace korin {

// Straightforward first version; the emulator owner replaces it with the predecoded runner.
struct Emulator::DecodeCache {};

Emulator::Emulator() : cache_(std::make_unique<DecodeCache>()) {}
Emulator::~Emulator() = default;

void Emulator::resetMachine() {
    lcd_.clear();
    korin::resetMachine(machine_);
}

void Emulator::advancePC() { machine_.reg(kPC) = static_cast<Word>((machine_.pc() + 1) & 255); }

Outcome Emulator::executeInstruction() {
    Machine& m = machine_;
    const std::int32_t w = m.wordAtPC();
    const Fields f = splitFields(w);
    if (f.k == 1) {
        const bool holds = f.cc == 0 ? !m.zFlag : f.cc == 1 ? m.zFlag : f.cc == 2 ? !m.cFlag : m.cFlag;
        if (!holds) {
            return Outcome::skipped;
        }
    }
    const std::int32_t a = m.reg(f.bbb);
    const std::int32_t b = f.i == 0 ? m.reg(f.aaa) : f.k == 1 ? f.aaa : (f.cc & 1) * 8 + f.aaa;
    int d = f.ddd;
    std::int32_t result = 0;
    switch (static_cast<Opcode>(f.ooo)) {
    case Opcode::add: result = a + b; break;
    case Opcode::sub: result = b - a; break;
    case Opcode::and_: result = a & b; break;
    case Opcode::orr: result = a | b; break;
    case Opcode::eor: result = a ^ b; break;
    case Opcode::mov: {
        std::int32_t v = bits(w, 3, 6);
        if (f.k == 0) v |= LSL(f.cc, 6);
        if (f.i == 1 && d == kPC) m.reg(kLinkRegister) = m.pc();
        else if (f.i == 1) { v |= pattern::kMovOnes8; if (f.k == 1) v |= pattern::kMovOnes6; }
        result = v;
        break;
    }
    case Opcode::bcc: {
        std::int32_t t = bits(w, 0, 9);
        if (f.k == 0) t |= LSL(f.cc, 9);
        if (f.i == 1) m.reg(kLinkRegister) = m.pc();
        d = kPC;
        result = t;
        break;
    }
    case Opcode::group: {
        const std::int32_t x = m.reg(f.aaa);
        switch (f.bbb) {
        case 0: result = lcd_.load(static_cast<std::uint16_t>(b)); break;
        case 1: {
            const Word v = m.reg(d);
            m.dataMem[static_cast<std::size_t>(b & 0xFFFF)] = v;
            lcd_.store(static_cast<std::uint16_t>(b), static_cast<std::uint8_t>(v & 255));
            result = v;
            break;
        }
        case 2: result = (x / 2) | ((x & 1) * 65536) | (f.i == 1 ? LSL(x & 1, 15) : 0); break;
        case 3: result = f.i == 0 ? ((x & 255) * 256) | ((x / 256) & 255) : (x / 256) & 255; break;
        default: return Outcome::illegal;
        }
        break;
    }
    }
    const bool setsFlags = f.ooo != 5 && f.ooo != 6 && f.k == 0 && (f.cc & 2) != 0;
    if (setsFlags) {
        m.cFlag = flag(result & pattern::kBit16);
        m.zFlag = (result & 65535) == 0;
    }
    result &= 65535;
    if (setsFlags && f.ooo <= 4 && d == kPC) {
        return Outcome::executed;
    }
    if (d == kPC) {
        m.progPage = result / 256;
        m.reg(kPC) = static_cast<Word>((result - 1) & 255);
    } else {
        m.reg(d) = static_cast<Word>(result);
    }
    return Outcome::executed;
}

RunResult Emulator::run(std::uint64_t maxSteps, LastAdvance last) {
    std::uint64_t steps = 0;
    while (steps < maxSteps) {
        if (executeInstruction() == Outcome::illegal) {
            return {RunEnd::illegal, steps};
        }
        ++steps;
        if (steps < maxSteps || last == LastAdvance::advance) {
            advancePC();
        }
    }
    return {RunEnd::budget, steps};
}

} // namespace korin
