#include "workbench/session.h"

#include <cmath>
#include <map>

namespace korin {

namespace session_text {

std::string ran(std::uint64_t times) {
    return times == 1 ? "Ran once" : "Ran " + std::to_string(times) + " times";
}

} // namespace session_text

namespace {

/// Words counted between two looks at the clock.
constexpr std::uint64_t kCountPiece = std::uint64_t{1} << 16;

int heatOf(std::uint64_t count, std::uint64_t hottest) {
    if (hottest <= 1) {
        return kHeatLevels;
    }
    const double share =
        std::log(static_cast<double>(count)) / std::log(static_cast<double>(hottest));
    return 1 + static_cast<int>(std::lround(share * (kHeatLevels - 1)));
}

} // namespace

std::optional<LineCounts> Session::lineCounts() {
    if (active() || workbench_.running()) {
        return std::nullopt;
    }
    const bool complete = forASlice([this] {
        return counter_.update(workbench_.history(), workbench_.emulator(), kCountPiece);
    });
    std::map<int, std::uint64_t> byLine;
    const std::span<const std::uint64_t> counts = counter_.counts();
    const std::vector<std::int32_t>& lines = workbench_.machine().lineMap;
    for (std::size_t a = 0; a < counts.size(); ++a) {
        if (counts[a] != 0 && lines[a] > 0) {
            byLine[lines[a]] += counts[a];
        }
    }
    std::uint64_t hottest = 0;
    for (const auto& [line, count] : byLine) {
        hottest = std::max(hottest, count);
    }
    LineCounts result{.complete = complete, .lines = {}};
    for (const auto& [line, count] : byLine) {
        result.lines.push_back({.line = line,
                                .count = count,
                                .heat = heatOf(count, hottest),
                                .text = session_text::ran(count)});
    }
    return result;
}

} // namespace korin
