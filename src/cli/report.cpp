/*
 * Renders a machine's state as returned strings, either as LF-terminated display text or as a
 * one-line JSON object that also carries the run's result.
 */
#include "cli/report.h"

#include "machine/diagnostic.h"

#include <nlohmann/json.hpp>

namespace korin {
namespace {

std::string_view outcomeName(RunEnd end) {
    switch (end) {
    case RunEnd::budget:
    case RunEnd::breakpoint: // the command line sets no breakpoints
        break;
    case RunEnd::illegal:
        return "illegal";
    case RunEnd::halted:
        return "halted";
    }
    // Budget and breakpoint ends land here, as would a RunEnd value added without its own case.
    return "budget";
}

} // namespace

std::string displayText(const Machine& machine, Base base) {
    // No "\n" is added after the registers, so their text must already end with a line end.
    return replaceLineEnds(registerText(machine, base), "\n") +
           replaceLineEnds(flagText(machine), "\n") + "\n" +
           replaceLineEnds(instructionText(machine), "\n") + "\n";
}

std::string jsonReport(const Machine& machine, const RunResult& result) {
    nlohmann::ordered_json registers = nlohmann::ordered_json::array();
    for (int r = 0; r < 8; ++r) {
        registers.push_back(machine.reg(r));
    }
    // Zero or a negative number becomes null in the JSON.
    const std::int32_t line = machine.lineAtPC();
    // ordered_json keeps the keys in the order written here; plain json would sort them.
    const nlohmann::ordered_json json{
        {"registers", std::move(registers)},
        {"z", machine.zFlag},
        {"c", machine.cFlag},
        {"page", machine.progPage},
        {"steps", result.steps},
        {"outcome", outcomeName(result.end)},
        {"line", line > 0 ? nlohmann::ordered_json(line) : nlohmann::ordered_json(nullptr)},
    };
    return json.dump() + "\n";
}

} // namespace korin
