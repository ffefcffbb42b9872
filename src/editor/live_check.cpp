#include "editor/live_check.h"

#include "editor/hover_text.h"

#include <algorithm>
#include <utility>

namespace korin {
namespace {

std::string errorText(const Diagnostic& error) {
    return std::string("line ")
        .append(std::to_string(error.line))
        .append(": ")
        .append(replaceLineEnds(error.message, " "));
}

/// The words the assembly stored, counted by the line map, which it clears first and fills for
/// every stored word: org can leave gaps, and can go back over words already written.
std::string wordsText(const Machine& machine) {
    const auto begin = machine.lineMap.begin();
    const auto end = begin + kProgramWords;
    const auto words = std::count_if(begin, end, [](std::int32_t line) { return line != 0; });
    if (words == 0) {
        return "No words";
    }
    const auto last =
        std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(begin),
                     [](std::int32_t line) { return line != 0; });
    const auto lastAddress = static_cast<std::int32_t>(std::distance(begin, last.base()) - 1);
    if (words == 1) {
        return std::string("1 word, at ").append(addressText(lastAddress));
    }
    return std::to_string(words).append(" words, the last at ").append(addressText(lastAddress));
}

} // namespace

LiveStatus LiveChecker::check(std::string_view source) {
    resetMachine(scratch_);
    LiveStatus status;
    AssemblyCheck report = checkAssembly(source, scratch_);
    status.result = std::move(report.result);
    status.errors = std::move(report.errors);
    if (status.result.error) {
        status.errorLine = status.result.error->line;
        status.text = errorText(*status.result.error);
    } else {
        status.text = wordsText(scratch_);
    }
    return status;
}

} // namespace korin
