#pragma once

// The conditions of breakpoints: a test of the machine's registers, flags and data memory, and
// a hit condition that counts how often a breakpoint was reached.
//
//     const auto parsed = StopCondition::parse("r1 == 5 && !z");
//     if (const StopCondition* condition = std::get_if<StopCondition>(&parsed)) {
//         condition->holds(machine);
//     } else {
//         show(std::get<std::string>(parsed)); // what is wrong with it
//     }
//
// Operands: the registers r0 to r7 (and pc), the flags z and c, `page`, a data word `[address]`
// and literals in any form the assembler takes (5, &FF, %101, 1<<12). Comparisons == != < <= >
// >=, then ! && || and parentheses; an operand alone holds when it is not 0.

#include "machine/machine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace korin {

class StopCondition {
public:
    struct Node;

    /// The condition, or the reason it cannot be read.
    static std::variant<StopCondition, std::string> parse(std::string_view text);

    bool holds(const Machine& machine) const;
    /// The condition's value: an operand's own (`r1`, `[100]`), 1 or 0 for a comparison.
    std::uint32_t value(const Machine& machine) const;

private:
    explicit StopCondition(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
    std::shared_ptr<const Node> root_;
};

/// When a breakpoint stops by the count of its hits: "5" or "== 5" at the fifth hit, "> 5" and
/// ">= 5" from then on, "% 5" at every fifth.
class HitCondition {
public:
    static std::variant<HitCondition, std::string> parse(std::string_view text);

    bool stopsAt(std::uint64_t hits) const;

private:
    enum class Kind : std::uint8_t { equal, above, atLeast, every };
    HitCondition(Kind kind, std::uint64_t count) : kind_(kind), count_(count) {}
    Kind kind_;
    std::uint64_t count_;
};

} // namespace korin
