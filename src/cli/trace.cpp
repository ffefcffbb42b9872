#include "cli/trace.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>

namespace korin {
namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::size_t kLongestLine = 256;

struct Store {
    Word address;
    Word value;
};

/// The address and value the word will store if it runs: `str` takes the value from ddd and the
/// address from register aaa or its immediate, both read before anything changes.
std::optional<Store> storeOf(Word word, const Machine& machine) {
    const Fields f = splitFields(word);
    if (f.ooo != 7 || f.bbb != static_cast<int>(GroupOp::str)) {
        return std::nullopt;
    }
    const int address = f.i == 0 ? machine.reg(f.aaa) : f.k == 1 ? f.aaa : (f.cc & 1) * 8 + f.aaa;
    return Store{static_cast<Word>(address), machine.reg(f.ddd)};
}

/// Formats one line at a time into a fixed buffer: by hand, since a trace runs to millions of
/// lines and a general JSON writer would cost more than the step itself.
class LineFormatter {
public:
    std::string_view text() const { return {buffer_.data(), length_}; }

    void begin() { length_ = 0; }
    void literal(std::string_view text) {
        text.copy(buffer_.data() + length_, text.size());
        length_ += text.size();
    }
    void number(std::uint64_t value) {
        char* at = buffer_.data() + length_;
        length_ += static_cast<std::size_t>(std::to_chars(at, at + 20, value).ptr - at);
    }
    void boolean(bool value) { literal(value ? "true" : "false"); }

private:
    std::array<char, kLongestLine> buffer_{};
    std::size_t length_ = 0;
};

std::string_view outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::executed:
        return "executed";
    case Outcome::skipped:
        return "skipped";
    case Outcome::illegal:
        break;
    }
    return "illegal";
}

} // namespace

TraceResult runTraced(Emulator& emulator, std::uint64_t maxSteps, const TraceSink& sink) {
    Machine& machine = emulator.machine();
    std::string chunk;
    chunk.reserve(kChunkSize + kLongestLine);
    LineFormatter line;
    TraceResult result{{RunEnd::budget, 0}, true};

    for (std::uint64_t step = 1; step <= maxSteps; ++step) {
        const int page = machine.progPage;
        const int pc = machine.pcOffset();
        const Word word = machine.wordAtPC();
        const std::int32_t source = machine.lineAtPC();
        const std::optional<Store> store = storeOf(word, machine);

        const Outcome outcome = emulator.executeInstruction();
        if (outcome != Outcome::illegal) {
            emulator.advancePC();
        }

        line.begin();
        line.literal("{\"step\":");
        line.number(step);
        line.literal(",\"page\":");
        line.number(static_cast<std::uint64_t>(page));
        line.literal(",\"pc\":");
        line.number(static_cast<std::uint64_t>(pc));
        line.literal(",\"word\":");
        line.number(word);
        line.literal(",\"line\":");
        if (source > 0) {
            line.number(static_cast<std::uint64_t>(source));
        } else {
            line.literal("null");
        }
        line.literal(",\"outcome\":\"");
        line.literal(outcomeName(outcome));
        line.literal("\",\"r\":[");
        for (int r = 0; r < 8; ++r) {
            line.number(machine.reg(r));
            line.literal(r < 7 ? "," : "]");
        }
        line.literal(",\"z\":");
        line.boolean(machine.zFlag);
        line.literal(",\"c\":");
        line.boolean(machine.cFlag);
        if (store && outcome == Outcome::executed) {
            line.literal(",\"store\":{\"address\":");
            line.number(store->address);
            line.literal(",\"value\":");
            line.number(store->value);
            line.literal("}");
        }
        line.literal("}\n");
        chunk += line.text();

        if (outcome == Outcome::illegal) {
            result.run.end = RunEnd::illegal;
            break;
        }
        result.run.steps = step;
        if (chunk.size() >= kChunkSize) {
            if (!sink(chunk)) {
                result.written = false;
                return result;
            }
            chunk.clear();
        }
    }
    if (!chunk.empty() && !sink(chunk)) {
        result.written = false;
    }
    return result;
}

} // namespace korin
