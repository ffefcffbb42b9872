#include "cli/trace.h"

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace korin {
namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::size_t kLongestLine = 256;

struct Store {
    Word address;
    Word value;
    bool changes; ///< false when the cell and its pixel already hold the value
};

/// The address and value the word will store if it runs: `str` takes the value from ddd and the
/// address from register aaa or its immediate, both read before anything changes.
std::optional<Store> storeOf(Word word, const Machine& machine, const LcdSurface& lcd) {
    const Fields f = splitFields(word);
    if (f.ooo != 7 || f.bbb != static_cast<int>(GroupOp::str)) {
        return std::nullopt;
    }
    const auto address = static_cast<Word>(f.i == 0   ? machine.reg(f.aaa)
                                           : f.k == 1 ? f.aaa
                                                      : (f.cc & 1) * 8 + f.aaa);
    const Word value = machine.reg(f.ddd);
    const bool changes = machine.dataMem[address] != value || lcd.load(address) != (value & 255);
    return Store{address, value, changes};
}

/// What a word can change apart from memory and the LCD.
struct Registers {
    std::array<Word, 8> r;
    int page;
    bool z;
    bool c;

    explicit Registers(const Machine& m)
        : r{m.reg(0), m.reg(1), m.reg(2), m.reg(3), m.reg(4), m.reg(5), m.reg(6), m.reg(7)},
          page(m.progPage), z(m.zFlag), c(m.cFlag) {}
    friend bool operator==(const Registers&, const Registers&) = default;
};

/// Writes the lines straight into the chunk that goes to the sink: by hand, since a trace runs
/// to millions of lines and a general JSON writer would cost more than the step itself.
class ChunkWriter {
public:
    ChunkWriter() : buffer_(kChunkSize + kLongestLine), at_(buffer_.data()) {}

    std::string_view text() const {
        return {buffer_.data(), static_cast<std::size_t>(at_ - buffer_.data())};
    }
    bool full() const { return text().size() >= kChunkSize; }
    void clear() { at_ = buffer_.data(); }

    /// A text of fixed length, copied without a call.
    template <std::size_t N> void literal(const char (&text)[N]) {
        std::memcpy(at_, text, N - 1);
        at_ += N - 1;
    }
    void number(std::uint64_t value) { at_ = std::to_chars(at_, at_ + 20, value).ptr; }
    void boolean(bool value) {
        if (value) {
            literal("true");
        } else {
            literal("false");
        }
    }

private:
    std::vector<char> buffer_;
    char* at_;
};

void writeOutcome(ChunkWriter& out, Outcome outcome) {
    switch (outcome) {
    case Outcome::executed:
        out.literal("executed");
        break;
    case Outcome::skipped:
        out.literal("skipped");
        break;
    case Outcome::illegal:
        out.literal("illegal");
        break;
    }
}

} // namespace

TraceResult runTraced(Emulator& emulator, std::uint64_t maxSteps, const TraceSink& sink) {
    Machine& machine = emulator.machine();
    ChunkWriter out;
    TraceResult result{{RunEnd::budget, 0}, true};

    for (std::uint64_t step = 1; step <= maxSteps; ++step) {
        const int page = machine.progPage;
        const int pc = machine.pcOffset();
        const Word word = machine.wordAtPC();
        const std::int32_t source = machine.lineAtPC();
        const std::optional<Store> store = storeOf(word, machine, emulator.lcd());
        const Registers before(machine);

        const Outcome outcome = emulator.executeInstruction();
        if (outcome != Outcome::illegal) {
            emulator.advancePC();
        }

        out.literal("{\"step\":");
        out.number(step);
        out.literal(",\"page\":");
        out.number(static_cast<std::uint64_t>(page));
        out.literal(",\"pc\":");
        out.number(static_cast<std::uint64_t>(pc));
        out.literal(",\"word\":");
        out.number(word);
        out.literal(",\"line\":");
        if (source > 0) {
            out.number(static_cast<std::uint64_t>(source));
        } else {
            out.literal("null");
        }
        out.literal(",\"outcome\":\"");
        writeOutcome(out, outcome);
        out.literal("\",\"r\":[");
        for (int r = 0; r < 8; ++r) {
            out.number(machine.reg(r));
            if (r < 7) {
                out.literal(",");
            }
        }
        out.literal("],\"z\":");
        out.boolean(machine.zFlag);
        out.literal(",\"c\":");
        out.boolean(machine.cFlag);
        if (store && outcome == Outcome::executed) {
            out.literal(",\"store\":{\"address\":");
            out.number(store->address);
            out.literal(",\"value\":");
            out.number(store->value);
            out.literal("}");
        }
        out.literal("}\n");

        if (outcome == Outcome::illegal) {
            result.run.end = RunEnd::illegal;
            break;
        }
        result.run.steps = step;
        // A word that left everything as it found it would repeat forever, as the batch
        // runner also finds.
        if (Registers(machine) == before && !(store && store->changes)) {
            result.run.end = RunEnd::halted;
            break;
        }
        if (out.full()) {
            if (!sink(out.text())) {
                result.written = false;
                return result;
            }
            out.clear();
        }
    }
    if (!out.text().empty() && !sink(out.text())) {
        result.written = false;
    }
    return result;
}

} // namespace korin
