#include "debug/breakpoints.h"

#include <algorithm>

namespace korin {
std::optional<int> movedLine(int line, int first, int removed, int inserted) {
    if (line <= first) {
        return line;
    }
    if (line <= first + removed) {
        return std::nullopt;
    }
    return line - removed + inserted;
}

void Breakpoints::set(int line, bool on) {
    if (on) {
        lines_.insert(line);
    } else {
        lines_.erase(line);
    }
}

bool Breakpoints::toggle(int line) {
    set(line, !has(line));
    return has(line);
}

void Breakpoints::clear() {
    // words_ stays, so a breakpoint set afterwards finds its addresses without another map().
    lines_.clear();
    oneShot_.reset();
}

void Breakpoints::edit(int first, int removed, int inserted) {
    std::set<int> lines;
    for (const int line : lines_) {
        if (const std::optional<int> to = movedLine(line, first, removed, inserted)) {
            lines.insert(*to);
        }
    }
    lines_ = std::move(lines);
    std::map<int, std::vector<int>> words;
    for (auto& [line, addresses] : words_) {
        if (const std::optional<int> to = movedLine(line, first, removed, inserted)) {
            words[*to] = std::move(addresses);
        }
    }
    words_ = std::move(words);
    if (oneShot_) {
        oneShot_ = movedLine(*oneShot_, first, removed, inserted);
    }
}

void Breakpoints::map(const Machine& machine) {
    words_.clear();
    // Going up through the addresses keeps each line's list sorted.
    for (int address = 0; address < kProgramWords; ++address) {
        if (const std::int32_t line = machine.lineMap[static_cast<std::size_t>(address)];
            line > 0) {
            words_[line].push_back(address);
        }
    }
}

std::vector<int> Breakpoints::addressesOf(int line) const {
    const auto found = words_.find(line);
    return found == words_.end() ? std::vector<int>{} : found->second;
}

int Breakpoints::lineOf(int address) const {
    for (const auto& [line, addresses] : words_) {
        if (std::binary_search(addresses.begin(), addresses.end(), address)) {
            return line;
        }
    }
    return 0;
}

void Breakpoints::install(Emulator& emulator) const {
    emulator.clearBreakpoints();
    if (only_) {
        for (const int address : addressesOf(*only_)) {
            emulator.setBreakpoint(address, true);
        }
        return;
    }
    for (const int line : lines_) {
        for (const int address : addressesOf(line)) {
            emulator.setBreakpoint(address, true);
        }
    }
    if (oneShot_) {
        for (const int address : addressesOf(*oneShot_)) {
            emulator.setBreakpoint(address, true);
        }
    }
}

} // namespace korin
